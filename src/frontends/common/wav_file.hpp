// The speaker written to a PCM WAV file (48 kHz, 16-bit, mono) on the machine
// clock: sample n is the sound at time n / 48000 s of the run, so a run on
// virtual time gives the same file every time. The header's sizes are
// brought up to date after every tone, so the file is a valid WAV while it
// grows and after the program is killed.
#pragma once

#include <memory>
#include <string>

#include "pc/speaker.hpp"

namespace quillon::frontends {

class WavFile final : public pc::SpeakerSink {
 public:
  // Creates (or truncates) the file, without waiting for a FIFO's reader;
  // nullptr with error set (the system's reason) when it cannot. On a pipe
  // the header gives the largest sizes, which are never brought up to date.
  static std::unique_ptr<WavFile> Create(const std::string& path, std::string& error);
  ~WavFile() override;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  void Tone(double frequency_hz, pc::Nanos start, pc::Nanos duration) override;
  // Silence up to end, the time the run ended. False when a write failed
  // now or before; error() says why. After a failed write nothing more is
  // written.
  bool Finish(pc::Nanos end);
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  WavFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // Writes silence from the end of what is written up to sample n.
  void SilenceTo(std::int64_t n);
  void Write(const void* data, std::size_t size);
  void UpdateSizes();

  int fd_;
  std::string path_;
  std::int64_t samples_ = 0;  // written after the header
  bool seekable_ = true;      // a file, not a pipe
  std::string error_;
};

}  // namespace quillon::frontends
