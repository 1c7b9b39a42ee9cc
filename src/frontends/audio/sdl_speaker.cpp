#include "frontends/audio/sdl_speaker.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quillon::audio {
namespace {

// A quarter of full scale: the speaker's click is loud enough at that.
constexpr std::int16_t kAmplitude = 8192;
// Tones queued further ahead than this are stale (the device stalled); they
// are dropped so that sound never lags the picture.
constexpr Uint32 kMaxQueuedBytes = kSampleRate / 5 * sizeof(std::int16_t);

// Audio libraries report a missing device on standard error, which is the
// user's terminal; the program says nothing about it (it plays silently), so
// their output is kept off the screen while the device is looked for.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

class SilentSpeaker final : public pc::SpeakerSink {
 public:
  void Tone(double, pc::Nanos) override {}
};

class SdlSpeaker final : public pc::SpeakerSink {
 public:
  explicit SdlSpeaker(SDL_AudioDeviceID device) : device_(device) {
    SDL_PauseAudioDevice(device_, 0);
  }
  ~SdlSpeaker() override {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0) SDL_Quit();  // the last user of SDL
  }

  void Tone(double frequency_hz, pc::Nanos duration) override {
    if (frequency_hz <= 0 || duration <= 0) return;
    const auto count =
        static_cast<std::size_t>(std::llround(static_cast<double>(duration) * kSampleRate / 1e9));
    samples_.resize(count);
    // The timer chip's output: high for the first half of each period.
    const double period = kSampleRate / frequency_hz;
    for (std::size_t i = 0; i < count; ++i) {
      const double phase = std::fmod(static_cast<double>(i), period);
      samples_[i] = phase < period / 2 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    }
    if (SDL_GetQueuedAudioSize(device_) > kMaxQueuedBytes) SDL_ClearQueuedAudio(device_);
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(count * sizeof(std::int16_t)));
  }

 private:
  SDL_AudioDeviceID device_;
  std::vector<std::int16_t> samples_;
};

}  // namespace

std::unique_ptr<pc::SpeakerSink> CreateSdlSpeaker() {
  // The program keeps its own signal handling.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::make_unique<SilentSpeaker>();
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;       // about 11 ms: a click starts without a noticeable delay
  want.callback = nullptr;  // samples are queued
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::make_unique<SilentSpeaker>();
  }
  return std::make_unique<SdlSpeaker>(device);
}

}  // namespace quillon::audio
