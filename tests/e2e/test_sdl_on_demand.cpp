// SDL is in the process only when the run uses it: the terminal without
// sound and an "HD" run never load the SDL plugin, a run with sound loads it
// for the speaker (whose clicks reach SDL's disk audio driver), and without
// the plugin the program runs silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "pty.hpp"
#include "scoped_env.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

namespace fs = std::filesystem;

std::vector<std::int16_t> ReadSamples(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

class SdlOnDemand : public ::testing::Test {
 protected:
  void Start(const std::string& binary, bool sound, std::vector<std::string> tail = {}) {
    PtyProcess::Options o;
    o.args = {binary, "--display=terminal"};
    if (!sound) o.args.push_back("--no-sound");
    o.args.insert(o.args.end(), tail.begin(), tail.end());
    o.cwd = dir_.path();
    p_ = std::make_unique<PtyProcess>(o);
  }

  // The title has begun typing its first line.
  bool TitleTyping() { return p_->WaitForText(0, 5, "T"); }

  void ToMenuAndExit() {
    p_->Send(" ");
    ASSERT_TRUE(p_->WaitForText(14, 29, " 6 - EXIT to DOS")) << p_->screen().Dump();
    p_->Send("6");
    EXPECT_EQ(p_->WaitForExit(), 0);
  }

  std::string Maps() { return ReadFile("/proc/" + std::to_string(p_->pid()) + "/maps"); }

  ScratchPackage dir_;
  std::unique_ptr<PtyProcess> p_;
};

TEST_F(SdlOnDemand, ATerminalRunWithoutSoundMapsNoSdl) {
  Start(QuillonBinary(), false);
  ASSERT_TRUE(TitleTyping()) << p_->screen().Dump();
  const std::string maps = Maps();
  EXPECT_EQ(maps.find("libquillon_sdl"), std::string::npos);
  EXPECT_EQ(maps.find("libSDL2"), std::string::npos);
  ToMenuAndExit();
}

TEST_F(SdlOnDemand, AnHdRunWithSoundLoadsNoSdl) {
  const fs::path log = dir_.path() / "ld-files";
  // The dynamic loader names every object it loads, also one loaded at the
  // last moment before the exit.
  ScopedEnv debug("LD_DEBUG", "files");
  ScopedEnv output("LD_DEBUG_OUTPUT", log.string());
  Start(QuillonBinary(), true, {"HD"});
  EXPECT_EQ(p_->WaitForExit(), 0);
  std::string loaded;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().rfind("ld-files", 0) == 0)
      loaded += ReadFile(entry.path());
  }
  ASSERT_NE(loaded.find("libncursesw"), std::string::npos) << "no loader log";
  EXPECT_EQ(loaded.find("libquillon_sdl"), std::string::npos);
  EXPECT_EQ(loaded.find("libSDL2"), std::string::npos);
}

TEST_F(SdlOnDemand, TheTitleClicksOnSdlAudioLoadedForTheSpeaker) {
  const fs::path raw = dir_.path() / "speaker.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
  // The audio libraries leak a little at exit in code unloaded by then,
  // where no suppression can name it; the sanitizers still check every
  // access.
  ScopedEnv leaks = ScopedEnv::Appended("ASAN_OPTIONS", ":detect_leaks=0");
  Start(QuillonBinary(), true);
  ASSERT_TRUE(TitleTyping()) << p_->screen().Dump();
  // Each typed letter clicks: a square wave at a quarter of full scale.
  std::int16_t loudest = 0;
  const bool clicked = p_->WaitUntil(
      [&] {
        for (const std::int16_t s : ReadSamples(raw)) loudest = std::max<std::int16_t>(loudest, s);
        return loudest != 0;
      },
      15s);
  ASSERT_TRUE(clicked) << "no click in " << ReadFile(raw).size() << " bytes";
  EXPECT_EQ(loudest, 8192);
  const std::string maps = Maps();
  EXPECT_NE(maps.find("libquillon_sdl"), std::string::npos);
  EXPECT_NE(maps.find("libSDL2"), std::string::npos);
  ToMenuAndExit();
}

TEST_F(SdlOnDemand, WithoutThePluginTheProgramRunsSilently) {
  // The program alone, with nothing beside it.
  const fs::path alone = dir_.path() / "quillon-alone";
  fs::copy_file(QuillonBinary(), alone);
  const fs::path raw = dir_.path() / "speaker.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
  Start(alone.string(), true);
  ASSERT_TRUE(TitleTyping()) << p_->screen().Dump();
  EXPECT_EQ(Maps().find("libSDL2"), std::string::npos);
  ToMenuAndExit();
  EXPECT_FALSE(fs::exists(raw));
}

}  // namespace
}  // namespace quillon::e2e
