#include "frontends/common/wav_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "frontends/common/output_file.hpp"
#include "frontends/common/square_wave.hpp"

namespace quillon::frontends {
namespace {

constexpr std::size_t kHeaderSize = 44;
// Sizes in the header are 32-bit: a file stops growing before they overflow
// (about 12 hours of sound).
constexpr std::int64_t kMaxSamples = (0xFFFFFFFFLL - kHeaderSize) / 2;

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

// The header of a file holding data_bytes of samples.
std::vector<unsigned char> Header(std::uint32_t data_bytes) {
  std::vector<unsigned char> h(kHeaderSize);
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], 36 + data_bytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], 16);  // the format chunk's size
  Put16(&h[20], 1);   // PCM
  Put16(&h[22], 1);   // mono
  Put32(&h[24], kSampleRate);
  Put32(&h[28], kSampleRate * 2);  // bytes a second
  Put16(&h[32], 2);                // bytes a sample
  Put16(&h[34], 16);               // bits a sample
  std::memcpy(&h[36], "data", 4);
  Put32(&h[40], data_bytes);
  return h;
}

}  // namespace

std::unique_ptr<WavFile> WavFile::Create(const std::string& path, std::string& error) {
  const int fd = OpenOutput(path);
  if (fd < 0) {
    error = OutputReason(path, errno);
    return nullptr;
  }
  std::unique_ptr<WavFile> wav(new WavFile(fd, path));
  // A pipe cannot have its sizes brought up to date: it gets the largest
  // ones, as a stream of unknown length has.
  wav->seekable_ = ::lseek(fd, 0, SEEK_CUR) >= 0;
  std::vector<unsigned char> header = Header(0);
  if (!wav->seekable_) {
    Put32(&header[4], 0xFFFFFFFF);
    Put32(&header[40], 0xFFFFFFFF);
  }
  wav->Write(header.data(), header.size());
  if (!wav->error_.empty()) {
    error = wav->error_;
    return nullptr;
  }
  return wav;
}

WavFile::~WavFile() {
  ::close(fd_);
}

void WavFile::Write(const void* data, std::size_t size) {
  if (!error_.empty()) return;
  if (!WriteAll(fd_, data, size)) error_ = OutputReason(path_, errno);
}

void WavFile::UpdateSizes() {
  if (!error_.empty() || !seekable_) return;
  const std::vector<unsigned char> h = Header(static_cast<std::uint32_t>(samples_ * 2));
  if (::pwrite(fd_, &h[4], 4, 4) != 4 || ::pwrite(fd_, &h[40], 4, 40) != 4)
    error_ = OutputReason(path_, errno);
}

void WavFile::SilenceTo(std::int64_t n) {
  static const std::int16_t kZeros[4096] = {};
  n = std::min(n, kMaxSamples);
  while (samples_ < n && error_.empty()) {
    const std::int64_t k = std::min<std::int64_t>(n - samples_, std::size(kZeros));
    Write(kZeros, static_cast<std::size_t>(k) * 2);
    samples_ += k;
  }
}

void WavFile::Tone(double frequency_hz, pc::Nanos start, pc::Nanos duration) {
  if (frequency_hz <= 0 || duration <= 0 || !error_.empty()) return;
  // A tone that overlaps the one before (never from the program's own
  // timing) starts where that one ended.
  const std::int64_t first = std::max(SampleAt(start), samples_);
  const std::int64_t last = std::min(SampleAt(start + duration), kMaxSamples);
  SilenceTo(first);
  if (last <= first) return;
  std::vector<std::int16_t> s(static_cast<std::size_t>(last - first));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = SquareSample(frequency_hz, static_cast<std::int64_t>(i));
  Write(s.data(), s.size() * 2);
  if (error_.empty()) samples_ = last;
  UpdateSizes();
}

bool WavFile::Finish(pc::Nanos end) {
  SilenceTo(SampleAt(end));
  UpdateSizes();
  return error_.empty();
}

}  // namespace quillon::frontends
