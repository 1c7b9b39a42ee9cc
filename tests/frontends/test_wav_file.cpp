// The speaker's WAV file: valid at every moment it grows, each tone at the
// sample of its start.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "frontends/common/wav_file.hpp"
#include "harness.hpp"

namespace quillon::frontends {
namespace {

std::uint32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WavFile, EveryToneLeavesAValidFileUpToItsEnd) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  const std::string path = (dir.path() / "out.wav").string();
  std::string error;
  auto wav = WavFile::Create(path, error);
  ASSERT_NE(wav, nullptr) << error;
  // 10 ms at 1 kHz from 0.5 s, then 5 ms from 1 s; what a killed run leaves
  // after each.
  const struct {
    pc::Nanos start, duration;
    std::size_t first, end;  // samples
  } tones[] = {{500'000'000, 10'000'000, 24000, 24480}, {1'000'000'000, 5'000'000, 48000, 48240}};
  for (const auto& t : tones) {
    wav->Tone(1000, t.start, t.duration);
    const std::string b = ReadAll(path);
    ASSERT_EQ(b.size(), 44 + 2 * t.end);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(Le32(b, 40), b.size() - 44);
    std::int16_t before = 1, first = 0;
    std::memcpy(&before, &b[44 + 2 * (t.first - 1)], 2);
    std::memcpy(&first, &b[44 + 2 * t.first], 2);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(first, 8192);  // the high half of the wave first
  }
  ASSERT_TRUE(wav->Finish(2 * pc::kNanosPerSecond));
  const std::string b = ReadAll(path);
  EXPECT_EQ(b.size(), 44u + 2 * 96000);
  EXPECT_EQ(Le32(b, 40), 2u * 96000);
}

}  // namespace
}  // namespace quillon::frontends
