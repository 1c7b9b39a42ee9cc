#include "frontends/audio/sdl_speaker.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace quillon::audio {
namespace {

// The stream runs this far behind the machine clock: a tone given to the
// sink at its start time is still ahead of the samples the device asks for
// next, with room for the device's callbacks to come late by that much.
constexpr pc::Nanos kLead = 50'000'000;
// When the stream is off the clock by more than this, it is set back to
// kLead behind at the next moment without notes.
constexpr pc::Nanos kSlip = 60'000'000;
// A rest: this long after the last note's end.
constexpr pc::Nanos kRest = 200'000'000;
// Tones that have waited this long for a device that does not play are
// dropped, so that sound never lags the picture by more.
constexpr pc::Nanos kStale = 2 * pc::kNanosPerSecond;
// Samples a callback fills: about 5 ms.
constexpr int kBufferSamples = 1024;
// How long the program waits at its end for the device to be closed before
// it leaves that to the background (a sound server that does not answer).
constexpr auto kCloseWait = std::chrono::milliseconds(500);

struct PendingTone {
  double frequency_hz;
  pc::Nanos start;
  std::int64_t count;       // samples
  std::int64_t first = -1;  // the stream's sample it starts at, once placed
};

// What the program's thread, the opener thread and SDL's audio thread share,
// under mutex. It lives as long as the longest of them.
struct Shared {
  explicit Shared(pc::Clock& c) : clock(c) {}
  pc::Clock& clock;  // read only while !stop
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<PendingTone> tones;
  pc::Nanos quiet_from = 0;  // the end of the last tone (or the device's opening)
  pc::Nanos last_end = 0;    // the end of the last tone
  bool want_open = true;     // the first note follows soon after the start
  bool open = false;
  bool unavailable = false;  // no device: every tone is dropped
  bool stop = false;
  bool done = false;  // the opener thread has ended
  // The stream: its next sample, and the clock time of its sample 0.
  std::int64_t position = 0;
  bool anchored = false;
  pc::Nanos base = 0;
};

// ALSA reports a missing device on standard error, which is the user's
// terminal; the program says nothing about it (it plays silently). Its
// report goes to a handler that drops it, set in the library's one copy,
// which SDL loads again when it looks for the device. Nothing else is
// taken from standard error: the program's own messages go on meanwhile.
void DropAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  // Once for the process, whichever opener thread comes first.
  static const bool set = [] {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) return false;  // SDL will not find it either
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto handler = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
    // Never closed: SDL uses the same copy.
    return handler != nullptr && handler(DropAlsaReport) == 0;
  }();
  static_cast<void>(set);
}

std::int64_t Samples(pc::Nanos t) {
  return static_cast<std::int64_t>(static_cast<__int128>(t) * kSampleRate / pc::kNanosPerSecond);
}
pc::Nanos Time(std::int64_t samples) {
  return static_cast<pc::Nanos>(static_cast<__int128>(samples) * pc::kNanosPerSecond / kSampleRate);
}

// SDL's audio thread: the next buffer of the stream.
void Fill(void* user, Uint8* bytes, int len) {
  auto& s = *static_cast<Shared*>(user);
  auto* out = reinterpret_cast<std::int16_t*>(bytes);
  const std::int64_t n = len / static_cast<int>(sizeof(std::int16_t));
  std::fill(out, out + n, std::int16_t{0});
  const std::lock_guard lock(s.mutex);
  if (s.stop) return;
  const pc::Nanos target = s.clock.Now() - kLead;
  const pc::Nanos at = s.base + Time(s.position);
  if (!s.anchored && s.position == 0) {
    // The first buffer after opening is silence: a sound server may play it
    // and then wait for a while before it asks for more (PulseAudio does on
    // a sink that was idle), which would split a note.
    s.position = n;
    return;
  }
  if (!s.anchored) {
    // Tones that waited for the device to open keep their spacing: the
    // stream starts at the first of them, behind the clock if need be.
    pc::Nanos first = target;
    for (const PendingTone& t : s.tones) first = std::min(first, t.start);
    s.base = first - Time(s.position);
    s.anchored = true;
  } else if ((at < target - kSlip || at > target + kSlip) && s.tones.empty() &&
             at > s.last_end + kRest) {
    // Off the clock (a device that started late, stalled or took a burst
    // of buffers): set back in a rest, where it breaks no rhythm.
    s.base = target - Time(s.position);
  }
  const std::int64_t from = s.position, to = s.position + n;
  for (PendingTone& t : s.tones) {
    // A tone whose time the stream has passed already (it came late)
    // starts at once, in full.
    if (t.first < 0) t.first = std::max(Samples(t.start - s.base), from);
    if (t.first >= to) continue;
    const std::int64_t a = std::max(t.first, from), b = std::min(t.first + t.count, to);
    for (std::int64_t i = a; i < b; ++i)
      out[i - from] = frontends::SquareSample(t.frequency_hz, i - t.first);
  }
  std::erase_if(s.tones,
                [to](const PendingTone& t) { return t.first >= 0 && t.first + t.count <= to; });
  s.position = to;
}

// The opener thread: opens the device when a tone wants it, closes it after
// kIdleClose without one, and all SDL audio calls but the callback happen
// here, so that no wait for the sound server holds up the program.
void Run(std::shared_ptr<Shared> shared) {
  Shared& s = *shared;
  SDL_AudioDeviceID device = 0;
  bool initialised = false;
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (s.stop) break;
    if (s.want_open && !s.open && !s.unavailable) {
      lock.unlock();
      {
        SilenceAlsa();
        if (!initialised) initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (initialised) {
          SDL_AudioSpec want{};
          want.freq = kSampleRate;
          want.format = AUDIO_S16SYS;
          want.channels = 1;
          want.samples = kBufferSamples;
          want.callback = Fill;
          want.userdata = &s;
          SDL_AudioSpec have{};
          // No changes allowed: SDL converts to whatever the device takes.
          device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
      }
      lock.lock();
      s.want_open = false;
      if (device == 0) {
        s.unavailable = true;
        s.tones.clear();
        continue;
      }
      s.open = true;
      s.anchored = false;
      s.position = 0;
      if (s.stop) break;
      // Open, it stays so for a second more than when idle, so that the
      // first note, which follows the program's start soon, finds it open.
      s.quiet_from = std::max(s.quiet_from, s.clock.Now() + kIdleClose);
      lock.unlock();
      SDL_PauseAudioDevice(device, 0);
      lock.lock();
      continue;
    }
    // Closed only once the stream has played the last note (it may run
    // behind the clock after a slow start), as closing drops what the
    // device still holds; a device that has stopped playing, after kStale.
    const pc::Nanos idle_end = s.quiet_from + kIdleClose;
    const pc::Nanos now = s.clock.Now();
    if (s.open && s.tones.empty() && now >= idle_end &&
        (s.base + Time(s.position) > s.last_end + kRest || now >= idle_end + kStale)) {
      lock.unlock();
      SDL_CloseAudioDevice(device);  // waits for a callback under way
      device = 0;
      lock.lock();
      s.open = false;
      // A tone given while the device closed opens it again.
      for (PendingTone& t : s.tones) t.first = -1;
      s.want_open = !s.tones.empty();
      continue;
    }
    if (s.open) {
      // The clock's time left is real time on a real clock; past it, the
      // stream is looked at again now and then until it has played out.
      const pc::Nanos left = now < idle_end ? idle_end - now + 1'000'000 : 50'000'000;
      s.wake.wait_for(lock, std::chrono::nanoseconds(left));
    } else {
      s.wake.wait(lock);
    }
  }
  lock.unlock();
  if (device != 0) SDL_CloseAudioDevice(device);
  if (initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (initialised && SDL_WasInit(0) == 0) SDL_Quit();  // the last user of SDL
  lock.lock();
  s.done = true;
  s.wake.notify_all();
}

class SdlSpeaker final : public pc::SpeakerSink {
 public:
  explicit SdlSpeaker(pc::Clock& clock) : shared_(std::make_shared<Shared>(clock)) {
    shared_->quiet_from = clock.Now();
    opener_ = std::thread(Run, shared_);
  }
  ~SdlSpeaker() override {
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_all();
    const bool done = shared_->wake.wait_for(lock, kCloseWait, [this] { return shared_->done; });
    lock.unlock();
    // A sound server that does not answer keeps the opener thread in SDL;
    // the program does not wait for it.
    if (done) {
      opener_.join();
    } else {
      opener_.detach();
    }
  }
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void Tone(double frequency_hz, pc::Nanos start, pc::Nanos duration) override {
    if (frequency_hz <= 0 || duration <= 0) return;
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    if (s.unavailable) return;
    // Tones still waiting after kStale are stale (the device stalled or
    // is slow to open).
    const pc::Nanos now = s.clock.Now();
    std::erase_if(s.tones,
                  [now](const PendingTone& t) { return t.first < 0 && t.start < now - kStale; });
    s.tones.push_back({frequency_hz, start, Samples(duration)});
    s.quiet_from = std::max(s.quiet_from, start + duration);
    s.last_end = std::max(s.last_end, start + duration);
    if (!s.open) {
      s.want_open = true;
      s.wake.notify_all();
    }
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::thread opener_;
};

}  // namespace

std::unique_ptr<pc::SpeakerSink> CreateSdlSpeaker(pc::Clock& clock) {
  // The program keeps its own signal handling.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return std::make_unique<SdlSpeaker>(clock);
}

}  // namespace quillon::audio
