// SDL is in the process only when the run uses it: the terminal without
// sound and an "HD" run never load the SDL plugin, a run with sound loads it
// for the speaker (whose clicks reach SDL's disk audio driver), and without
// the plugin the program runs silently. Likewise the terminal's plugin (and
// with it ncurses and tinfo) and zlib: a run without a terminal loads
// neither, zlib comes with the first PNG, and without the terminal plugin a
// run that draws in the terminal ends naming the package that brings it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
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

  // What the loader loads, logged into the package.
  std::vector<std::string> LoaderLogEnv() const { return test::LoaderLogEnv(dir_.path()); }
  std::string LoaderLog() const { return test::LoaderLog(dir_.path()); }

  // The program copied alone into the package, with the plugins named
  // beside it.
  std::string Alone(std::initializer_list<const char*> plugins) const {
    const fs::path alone = dir_.path() / "quillon-alone";
    fs::copy_file(QuillonBinary(), alone);
    for (const char* plugin : plugins)
      fs::copy_file(fs::path(QuillonBinary()).parent_path() / plugin, dir_.path() / plugin);
    return alone.string();
  }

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
  const std::vector<std::string> env = LoaderLogEnv();
  ScopedEnv debug("LD_DEBUG", env[0].substr(env[0].find('=') + 1));
  ScopedEnv output("LD_DEBUG_OUTPUT", env[1].substr(env[1].find('=') + 1));
  Start(QuillonBinary(), true, {"HD"});
  EXPECT_EQ(p_->WaitForExit(), 0);
  const std::string loaded = LoaderLog();
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader log";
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
  // The program with its terminal plugin alone.
  const std::string alone = Alone({"libquillon_terminal.so"});
  const fs::path raw = dir_.path() / "speaker.raw";
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
  Start(alone, true);
  ASSERT_TRUE(TitleTyping()) << p_->screen().Dump();
  EXPECT_EQ(Maps().find("libSDL2"), std::string::npos);
  ToMenuAndExit();
  EXPECT_FALSE(fs::exists(raw));
}

// Runs that have no terminal to draw in: an "HD" run (which draws nothing)
// and a headless one loads neither the terminal's plugin nor the libraries
// it brings, nor SDL; zlib only when a PNG is written.
TEST_F(SdlOnDemand, RunsWithoutATerminalLoadNoTerminalLibrary) {
  struct Case {
    std::vector<std::string> args;
    const char* png;  // a snapshot the run writes, or nullptr
  };
  WriteFile(dir_.path() / "menu.script", "key SPACE\nkey 6\n");
  const Case cases[] = {
      {{"HD"}, nullptr},
      {{"--display=headless", "--script=menu.script", "--snapshot=end.txt"}, nullptr},
      {{"--display=headless", "--script=menu.script", "--snapshot=end.png"}, "end.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string().rfind("ld-files", 0) == 0) fs::remove(entry.path());
    }
    ChildOptions o;
    o.argv = {QuillonBinary()};
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    o.cwd = dir_.path();
    o.env = LoaderLogEnv();
    const ChildResult r = RunChild(std::move(o));
    ASSERT_EQ(r.Status(), 0) << r.Describe();
    const std::string loaded = LoaderLog();
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader log";
    for (const char* library :
         {"libquillon_terminal", "libncurses", "libtinfo", "libquillon_sdl", "libSDL2"})
      EXPECT_EQ(loaded.find(library), std::string::npos) << library << " loaded";
    EXPECT_EQ(loaded.find("libz.so") != std::string::npos, c.png != nullptr);
    if (c.png != nullptr) {
      EXPECT_EQ(ReadFile(dir_.path() / c.png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
  }
}

// Without its terminal plugin the program still makes an "HD" run in a
// terminal, which draws nothing; a run that draws there ends before it
// draws, saying what is missing and which package brings it.
TEST_F(SdlOnDemand, WithoutTheTerminalPluginADrawingRunNamesThePackage) {
  const std::string alone = Alone({});
  struct Case {
    std::vector<std::string> tail;
    int status;
  };
  for (const Case& c : {Case{{"HD"}, 0}, Case{{}, 2}}) {
    SCOPED_TRACE(c.tail.empty() ? "menu" : "HD");
    Start(alone, false, c.tail);
    ASSERT_EQ(p_->WaitForExit(), c.status) << p_->Describe();
    p_->Drain();
    const std::string said = p_->received();
    if (c.status == 0) {
      EXPECT_EQ(said.find("libquillon_terminal"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("cannot use the terminal: libquillon_terminal.so is neither in " +
                          dir_.path().string()),
                std::string::npos)
          << said;
      EXPECT_NE(said.find("(install the package quillon)"), std::string::npos) << said;
      // Nothing was drawn: no alternate screen was entered.
      EXPECT_EQ(said.find("\x1b[?1049h"), std::string::npos) << said;
    }
  }
}

}  // namespace
}  // namespace quillon::e2e
