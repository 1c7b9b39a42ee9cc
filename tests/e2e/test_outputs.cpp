// What the run writes for its user (the record of the input, the WAV file,
// the snapshots, the screen on standard output), on the real binary: a FIFO
// nobody reads, a pipe whose reader left and a package file are refused
// with a message naming the file, and records replay to their end, also one
// cut while a button was down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "child.hpp"
#include "files.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;

namespace fs = std::filesystem;

// A headless run of the binary in dir with script as its input.
ChildResult RunHeadless(const fs::path& dir, const std::string& script,
                        std::vector<std::string> args, Stream out = Stream::Capture()) {
  WriteFile(dir / "in.script", script);
  ChildOptions o;
  o.argv = {QuillonBinary(), "--display=headless", "--script=in.script"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = dir;
  o.out = std::move(out);
  return RunChild(std::move(o));
}

// A terminal run in dir recording to record, brought past the title to the
// menu.
std::unique_ptr<PtyProcess> RecordingAtTheMenu(const fs::path& dir, const fs::path& record) {
  PtyProcess::Options o;
  o.args = {QuillonBinary(), "--display=terminal", "--no-sound", "--record=" + record.string()};
  o.cwd = dir;
  auto p = std::make_unique<PtyProcess>(o);
  EXPECT_TRUE(p->WaitForText(0, 5, "T")) << p->Describe();
  p->Send(" ");
  EXPECT_TRUE(p->WaitForText(14, 29, " 6 - EXIT to DOS")) << p->Describe();
  return p;
}

TEST(HeldButton, ScriptsThatEndWithAButtonDownOrPressAndReleaseUntimedEndWithStatus3) {
  for (const char* script : {"press left\nrelease left\n", "press left\n", "press right\n",
                             "key 4\npress middle\n", "key 4\nclick 14 3\n"}) {
    SCOPED_TRACE(script);
    ScratchPackage dir;
    const ChildResult r = RunHeadless(dir.path(), script, {"--snapshot=end.txt"});
    EXPECT_FALSE(r.status.timed_out) << "the run never ended";
    EXPECT_EQ(r.Status(), 3) << r.Describe();
    EXPECT_TRUE(dir.Exists("end.txt")) << r.Describe();
  }
}

TEST(HeldButton, ATerminalRunKilledWithTheButtonDownReplaysHeadlessToStatus3) {
  ScratchPackage dir;
  const fs::path record = dir.path() / "run.script";
  const auto run = RecordingAtTheMenu(dir.path(), record);
  if (HasFailure()) return;
  PtyProcess& p = *run;
  ASSERT_TRUE(p.WaitIdle());
  p.screen().MouseMove(3, 3);  // above the items: the menu keeps polling
  p.screen().MouseButton(1, true);
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(record).find(" press left\n") != std::string::npos; },
                        kDeadline, "the press in the record"));
  p.Signal(SIGKILL);
  EXPECT_EQ(p.WaitForExit(), 128 + SIGKILL);
  const std::string script = ReadFile(record);
  ASSERT_EQ(script.back(), '\n') << script;
  EXPECT_EQ(script.find(" release "), std::string::npos) << script;

  ScratchPackage fresh;
  const ChildResult r = RunHeadless(fresh.path(), script, {"--snapshot=end.txt"});
  EXPECT_FALSE(r.status.timed_out) << "the replay never ended";
  EXPECT_EQ(r.Status(), 3) << r.Describe();
}

// A terminal run recorded and killed after a random number of inputs
// (keys, moves, presses and releases on the menu, the button left down at
// times): every such record replays headless to its end.
TEST(HeldButton, RecordsKilledAtAnyMomentReplayToTheirEnd) {
  unsigned seed = 22;
  const auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchPackage dir;
    const fs::path record = dir.path() / "run.script";
    const auto run = RecordingAtTheMenu(dir.path(), record);
    if (HasFailure()) return;
    PtyProcess& p = *run;
    bool down = false;
    const unsigned inputs = 1 + next(12);
    for (unsigned i = 0; i < inputs; ++i) {
      switch (next(4)) {
        case 0:
          p.screen().Key(next(2) ? VTERM_KEY_DOWN : VTERM_KEY_UP);
          break;
        case 1:
          p.screen().MouseMove(1 + static_cast<int>(next(6)), 1 + static_cast<int>(next(20)));
          break;
        default:
          down = !down;
          p.screen().MouseButton(1, down);
          break;
      }
      ASSERT_TRUE(p.WaitIdle()) << p.Describe();
    }
    p.Signal(SIGKILL);
    EXPECT_EQ(p.WaitForExit(), 128 + SIGKILL);
    const std::string script = ReadFile(record);
    ASSERT_EQ(script.back(), '\n') << script;

    ScratchPackage fresh;
    const ChildResult r = RunHeadless(fresh.path(), script, {"--snapshot=end.txt"});
    EXPECT_FALSE(r.status.timed_out) << "the replay never ended\n" << script;
    EXPECT_EQ(r.Status(), 3) << r.Describe() << script;
  }
}

// Each output, by the option or script line that names it.
struct Output {
  const char* name;
  std::string script_line;           // "" or a line of the script naming FILE
  std::vector<std::string> options;  // FILE stands for the file
};

std::vector<std::string> With(const std::vector<std::string>& options, const std::string& file) {
  std::vector<std::string> out;
  for (std::string o : options) {
    const auto at = o.find("FILE");
    if (at != std::string::npos) o.replace(at, 4, file);
    out.push_back(o);
  }
  return out;
}

std::string Replace(std::string text, const std::string& file) {
  const auto at = text.find("FILE");
  if (at != std::string::npos) text.replace(at, 4, file);
  return text;
}

const Output kOutputs[] = {
    {"record", "", {"--record=FILE"}},          {"wav", "", {"--wav=FILE"}},
    {"snapshot", "", {"--snapshot=FILE"}},      {"snapshot.png", "", {"--snapshot=FILE.png"}},
    {"script snapshot", "snapshot FILE\n", {}},
};

TEST(Outputs, AFifoWithNoReaderIsNamedWithStatus4AtOnce) {
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(out.name);
    ScratchPackage dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((fifo + ".png").c_str(), 0600), 0);
    const ChildResult r = RunHeadless(dir.path(), Replace(out.script_line, fifo) + "key 4\n",
                                      With(out.options, fifo));
    EXPECT_FALSE(r.status.timed_out) << "the open waited for a reader";
    EXPECT_EQ(r.Status(), 4) << r.Describe();
    EXPECT_NE(r.err.find("'" + fifo), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a FIFO with no reader"), std::string::npos) << r.err;
  }
}

TEST(Outputs, APipeWhoseReaderLeavesEndsTheRunWithStatus4AndAMessage) {
  // The WAV of the title and a record of 8000 keys are far more than a
  // pipe holds, so the run still writes when the reader has taken its
  // first bytes and gone.
  std::string keys = "key 4\n";
  for (int i = 0; i < 8000; ++i) keys += "key 9\n";
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> options;
    std::size_t read;  // bytes the reader takes before it leaves
    const char* error;
  };
  const Case cases[] = {
      {"the screen on standard output",
       "key 4\n",
       {},
       0,
       "cannot write the screen to standard output"},
      {"wav", "key 4\n", {"--wav=/dev/stdout"}, 100, "cannot write '/dev/stdout'"},
      {"record",
       keys,
       {"--record=/dev/stdout", "--snapshot=end.txt"},
       100,
       "cannot write '/dev/stdout'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchPackage dir;
    WriteFile(dir / "in.script", c.script);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    if (c.read == 0) ::close(fds[0]);
    ChildOptions o;
    o.argv = {QuillonBinary(), "--display=headless", "--script=in.script"};
    o.argv.insert(o.argv.end(), c.options.begin(), c.options.end());
    o.cwd = dir.path();
    o.out = Stream::Fd(fds[1]);
    Child child(std::move(o));
    ::close(fds[1]);
    if (c.read > 0) {
      std::string got(c.read, '\0');
      std::size_t have = 0;
      while (have < c.read) {
        const ssize_t n = ::read(fds[0], got.data() + have, c.read - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
      }
      EXPECT_EQ(have, c.read) << child.Describe();
      // A WAV on a pipe: sizes that cannot be brought up to date are the
      // largest there are, as for a stream.
      if (std::string(c.name) == "wav") {
        EXPECT_EQ(got.substr(0, 8), std::string("RIFF\xFF\xFF\xFF\xFF", 8));
      }
      ::close(fds[0]);
    }
    const ChildResult r = child.Collect();
    EXPECT_FALSE(r.status.timed_out) << "the run never ended";
    EXPECT_EQ(r.Status(), 4) << r.Describe();
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
  }
}

TEST(Outputs, ATerminalRecordWhoseReaderLeavesEndsWithStatus4AndTheTerminalRestored) {
  ScratchPackage dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  PtyProcess::Options o;
  o.args = {QuillonBinary(), "--display=terminal", "--no-sound", "--record=" + fifo};
  o.cwd = dir.path();
  PtyProcess p(o);
  std::string head;
  ASSERT_TRUE(WaitUntil(
      [&] {
        char buf[512];
        const ssize_t n = ::read(reader, buf, sizeof buf);
        if (n > 0) head.append(buf, static_cast<std::size_t>(n));
        return head.find("--script=") != std::string::npos && head.back() == '\n';
      },
      kDeadline, "the record's first lines"));
  ::close(reader);
  ASSERT_TRUE(p.WaitForText(0, 5, "T")) << p.Describe();
  p.Send(" ");
  EXPECT_EQ(p.WaitForExit(), 4) << p.Describe();
  EXPECT_TRUE(p.TerminalRestored());
  EXPECT_NE(p.received().find("cannot write '" + fifo + "': Broken pipe"), std::string::npos)
      << p.Describe();
}

TEST(Outputs, NoOutputMayBeAFileOfThePackage) {
  struct Target {
    const char* name;
    std::string path;  // in the package folder
  };
  const Target targets[] = {
      {"DISK.INF", "DISK.INF"},
      {"a link to HARDDISK.INF", "to-hd"},
      {"a chain of links to a module", "to-link"},
      {"a hard link of DISK.INF", "hard"},
      {"a module by a path with dots", "sub/../orbanth.mod"},
  };
  for (const Output& out : kOutputs) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(out.name) + " to " + t.name);
      ScratchPackage dir;
      WriteFile(dir / "HARDDISK.INF", ReadFile(dir / "DISK.INF"));
      fs::create_symlink("HARDDISK.INF", dir / "to-hd");
      fs::create_symlink("vellomir.mod", dir / "link");
      fs::create_symlink("link", dir / "to-link");
      fs::create_hard_link(dir / "DISK.INF", dir / "hard");
      fs::create_directory(dir / "sub");
      // The picture's name is the target's with ".png": a link to DISK.INF.
      if (std::string(out.name) == "snapshot.png")
        fs::create_symlink(fs::absolute(dir / "DISK.INF"), dir / (t.path + ".png"));
      const std::string disk = ReadFile(dir / "DISK.INF");
      const std::string hd = ReadFile(dir / "HARDDISK.INF");
      const std::string module = ReadFile(dir / "vellomir.mod");
      const std::string orbanth = ReadFile(dir / "orbanth.mod");
      const ChildResult r = RunHeadless(dir.path(), Replace(out.script_line, t.path) + "key 4\n",
                                        With(out.options, t.path));
      EXPECT_EQ(r.Status(), 2) << r.Describe();
      EXPECT_NE(r.err.find("it is the package's"), std::string::npos) << r.err;
      EXPECT_EQ(ReadFile(dir / "DISK.INF"), disk);
      EXPECT_EQ(ReadFile(dir / "HARDDISK.INF"), hd);
      EXPECT_EQ(ReadFile(dir / "vellomir.mod"), module);
      EXPECT_EQ(ReadFile(dir / "orbanth.mod"), orbanth);
    }
  }
}

TEST(Outputs, OtherFilesBesideThePackageAreWritten) {
  ScratchPackage dir;
  const ChildResult r = RunHeadless(dir.path(), "key 4\nsnapshot DISK.TXT\n",
                                    {"--record=DISK.INF.script", "--wav=orbanth.wav"});
  EXPECT_EQ(r.Status(), 3) << r.Describe();
  for (const char* name : {"DISK.TXT", "DISK.INF.script", "orbanth.wav"})
    EXPECT_FALSE(ReadFile(dir / name).empty()) << name;
}

TEST(Script, StandardInputIsTheScriptAndABadLineIsNamedAsCompilersDo) {
  ScratchPackage dir;
  ChildOptions o;
  o.argv = {QuillonBinary(), "--script=-", "--snapshot=end.txt"};
  o.cwd = dir.path();
  o.in = Stream::Text("key 4\n");
  ChildResult r = RunChild(o);
  EXPECT_EQ(r.Status(), 3) << r.Describe();
  EXPECT_NE(ReadFile(dir / "end.txt").find("Press a number:"), std::string::npos);

  o.in = Stream::Text("key 4\n@0x10 key 2\n");
  r = RunChild(o);
  EXPECT_EQ(r.Status(), 2) << r.Describe();
  EXPECT_EQ(r.err, "quillon:-:2: bad time '@0x10'\n");
}

}  // namespace
}  // namespace quillon::e2e
