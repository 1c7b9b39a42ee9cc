// The host's side of a session: the speaker as a WAV file on the virtual
// clock, the host keys the program never sees, and the names a record gives
// keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/frontend_table.hpp"
#include "app/host_input.hpp"
#include "app/session.hpp"
#include "frontends/common/keys.hpp"
#include "harness.hpp"

namespace quillon {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

struct Click {
  std::size_t first, count;  // samples
  double frequency_hz;
};

// The runs of sound between silences in a 48 kHz mono WAV file, whose
// header must describe exactly the samples that follow it.
std::vector<Click> Clicks(const fs::path& wav, std::size_t& samples) {
  const std::string b = ReadAll(wav);
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return {};
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(b, 24), 48000u);
  EXPECT_EQ(Le32(b, 34) & 0xFFFF, 16u);
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Le32(b, 40), b.size() - 44);
  samples = (b.size() - 44) / 2;
  std::vector<std::int16_t> s(samples);
  std::memcpy(s.data(), b.data() + 44, samples * 2);
  std::vector<Click> clicks;
  for (std::size_t i = 0; i < samples;) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    std::size_t j = i, changes = 0;
    for (; j < samples && s[j] != 0; ++j)
      if (j > i && (s[j] > 0) != (s[j - 1] > 0)) ++changes;
    clicks.push_back({i, j - i, changes / 2.0 / ((j - i) / 48000.0)});
    i = j;
  }
  return clicks;
}

SessionOptions Headless(std::string script = "") {
  SessionOptions o;
  o.display = "headless";
  o.script = headless::ParseScript(script);
  o.snapshots = {"end.txt"};  // in the scratch directory, not on standard output
  return o;
}

// The characters the title types, blanks aside: one click each.
std::size_t TypedCharacters(Session& s) {
  std::size_t n = 0;
  for (int line = 1; line <= 5; ++line)
    for (char c : s.program().startup.PresentationLines[line]) n += c != ' ';
  return n;
}

TEST(Wav, TheTitleIsOneClickATypedCharacterOnTheTickFor21point2Seconds) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  SessionOptions o = Headless();
  o.wav = (dir.path() / "title.wav").string();
  Session s(std::move(o), FrontEndKinds());
  EXPECT_EQ(s.Run(), pc::exit_status::kScriptUsedUp);  // waiting on the menu
  std::size_t samples = 0;
  const std::vector<Click> clicks = Clicks(dir.path() / "title.wav", samples);
  EXPECT_NEAR(samples / 48000.0, 21.2, 0.005);
  ASSERT_GT(TypedCharacters(s), 100u);
  ASSERT_EQ(clicks.size(), TypedCharacters(s));
  const double tick_ms = 1000 / pc::kTicksPerSecond;
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    EXPECT_NEAR(clicks[i].count / 48.0, 13.7, 1.0) << "click " << i;
    EXPECT_NEAR(clicks[i].frequency_hz, 7950, 7950 * 0.05) << "click " << i;
    // Within a line the clicks follow the timer tick: one, or two across a
    // blank.
    if (i == 0) continue;
    const double gap = (clicks[i].first - clicks[i - 1].first) / 48.0;
    const double ticks = std::round(gap / tick_ms);
    if (ticks <= 2) {
      EXPECT_NEAR(gap, ticks * tick_ms, 1.0) << "click " << i;
    }
  }
}

TEST(Wav, AFileThatCannotBeWrittenIsNamedWithTheReasonAndStatus4) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  fs::create_directory(dir.path() / "adir");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {{(dir.path() / "adir").string(), "Is a directory"},
               {(dir.path() / "missing" / "x.wav").string(), "No such file or directory"}};
  for (const auto& c : cases) {
    for (const bool record : {false, true}) {
      SessionOptions o = Headless();
      (record ? o.record : o.wav) = c.path;
      try {
        Session s(std::move(o), FrontEndKinds());
        ADD_FAILURE() << c.path;
      } catch (const SessionError& e) {
        EXPECT_EQ(e.status(), pc::exit_status::kOutput);
        EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      }
    }
  }
}

TEST(HostKeys, ScreenshotAndMuteNeverReachTheProgram) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  fs::create_directory(dir.path() / "shots");
  // Ctrl+F5 and Ctrl+F8 in the middle of the title, which any key of the
  // program's would cut short, then the same screen by the script.
  SessionOptions o = Headless(
      "@5 key ext:98\n@5 snapshot same.png\n@6 key ext:101\n@7 key ext:101\n"
      "@12 key ext:98\n");
  o.capture_dir = (dir.path() / "shots").string();
  o.wav = (dir.path() / "title.wav").string();
  Session s(std::move(o), FrontEndKinds());
  EXPECT_EQ(s.Run(), pc::exit_status::kScriptUsedUp);
  EXPECT_TRUE(s.machine().keyboard.empty());
  std::size_t samples = 0;
  const std::vector<Click> clicks = Clicks(dir.path() / "title.wav", samples);
  EXPECT_NEAR(samples / 48000.0, 21.2, 0.005);   // the whole title
  EXPECT_EQ(clicks.size(), TypedCharacters(s));  // muted, the WAV still clicks
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(dir.path() / "shots")) shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 2u);
  for (const fs::path& p : shots) {
    const std::string name = p.filename().string();
    EXPECT_EQ(name.rfind("quillon-", 0), 0u) << name;
    EXPECT_EQ(p.extension(), ".png");
  }
  // Both taken within the same second of the real clock or not, each is
  // the --snapshot picture of its moment.
  const std::string same = ReadAll(dir.path() / "same.png");
  EXPECT_TRUE(ReadAll(shots[0]) == same || ReadAll(shots[1]) == same);
  EXPECT_NE(ReadAll(shots[0]), ReadAll(shots[1]));
}

TEST(HostKeys, ScreenshotNameAndDefaultFolder) {
  EXPECT_EQ(ScreenshotName(0).size(), std::string("quillon-YYYYMMDD-HHMMSS.png").size());
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  fs::create_directories(dir.path() / "cfg");
  fs::create_directories(dir.path() / "Bilder");
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", dir.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path() / "cfg").c_str(), 1);
  // No user-dirs.dirs: the home folder.
  EXPECT_EQ(DefaultCaptureDir(), dir.path().string());
  std::ofstream(dir.path() / "cfg" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(DefaultCaptureDir(), (dir.path() / "Bilder").string());
  // A pictures folder that does not exist: the home folder.
  fs::remove(dir.path() / "Bilder");
  EXPECT_EQ(DefaultCaptureDir(), dir.path().string());
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", saved_home.c_str(), 1);
}

TEST(Record, EveryKeyHasANameThatGivesItBack) {
  for (int c = 0; c < 256; ++c) {
    for (const std::string& key :
         {std::string(1, static_cast<char>(c)), pc::ExtendedKey(static_cast<unsigned char>(c))}) {
      const std::string name = frontends::PcKeyName(key);
      EXPECT_EQ(name.find_first_of(" \t\r\n"), std::string::npos) << c;
      EXPECT_EQ(frontends::PcKeyByName(name), key) << name;
    }
  }
  EXPECT_EQ(frontends::PcKeyName("\r"), "ENTER");
  EXPECT_EQ(frontends::PcKeyName(pc::ExtendedKey(80)), "DOWN");
  EXPECT_EQ(frontends::PcKeyName("a"), "a");
}

}  // namespace
}  // namespace quillon
