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
#include <mutex>
#include <thread>

#include "frontends/audio/speaker_queue.hpp"

namespace quillon::audio {
namespace {

// Samples a callback fills: about 21 ms.
constexpr int kBufferSamples = 1024;
// How long the program waits at its end for the device to be closed before
// it leaves that to the background (a sound server that does not answer).
constexpr auto kCloseWait = std::chrono::milliseconds(500);

// What the program's thread, the opener thread and SDL's audio thread share,
// under mutex. It lives as long as the longest of them.
struct Shared {
  explicit Shared(pc::Clock& c) : clock(c) {}
  pc::Clock& clock;  // read only while !stop
  std::mutex mutex;
  std::condition_variable wake;
  SpeakerQueue queue;
  bool want_open = true;  // asked for at the start: the title's first note follows
  bool open = false;
  bool unavailable = false;  // no device: every tone is dropped
  bool stop = false;
  bool done = false;  // the opener thread has ended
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

// SDL's audio thread: the next buffer of the stream.
void Fill(void* user, Uint8* bytes, int len) {
  auto& s = *static_cast<Shared*>(user);
  auto* out = reinterpret_cast<std::int16_t*>(bytes);
  const std::int64_t n = len / static_cast<int>(sizeof(std::int16_t));
  const std::lock_guard lock(s.mutex);
  if (s.stop) {
    std::fill(out, out + n, std::int16_t{0});
    return;
  }
  s.queue.Fill(out, n, s.clock.Now());
}

// The opener thread: opens the device when a tone wants it, closes it after
// kKeptOpenClose (the title) or kIdleClose (after it) without one, and all
// SDL audio calls but the callback happen here, so that no wait for the
// sound server holds up the program.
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
        s.queue = SpeakerQueue{};
        continue;
      }
      s.open = true;
      if (s.stop) break;
      // Open, it stays so for kKeptOpenClose at least while it is kept
      // open: the title's first note follows the start a second later and
      // finds the stream running.
      s.queue.Restart(s.clock.Now());
      lock.unlock();
      SDL_PauseAudioDevice(device, 0);
      lock.lock();
      continue;
    }
    const pc::Nanos idle_end = s.queue.idle_end();
    const pc::Nanos now = s.clock.Now();
    if (s.open && s.queue.MayClose(now)) {
      lock.unlock();
      SDL_CloseAudioDevice(device);  // waits for a callback under way
      device = 0;
      lock.lock();
      s.open = false;
      // A tone given while the device closed opens it again.
      s.queue.Stop();
      s.want_open = s.queue.waiting();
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
    shared_->queue.Restart(clock.Now());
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
    s.queue.Add(frequency_hz, start, duration, s.clock.Now());
    if (!s.open) {
      s.want_open = true;
      s.wake.notify_all();
    }
  }
  void KeepOpen(bool keep) override {
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    s.queue.KeepOpen(keep, s.clock.Now());
    s.wake.notify_all();  // the opener's wait for the close is shorter now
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
