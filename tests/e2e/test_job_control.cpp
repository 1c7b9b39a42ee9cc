// Job control with a real interactive bash on the terminal: the program in
// the background of its terminal, stopped or not, ends on a signal as the
// shell asked (and as less does), and never stops again on its way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "child.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::test {
namespace {

// What a case does at the shell, step by step. "Q" in a line stands for the
// program.
enum class Step {
  kType,         // a line typed at the prompt
  kCtrlZ,        // Ctrl+Z once the program's screen is up; the shell says "Stopped"
  kNotePid,      // the job's pid, from the shell (jobs -p)
  kWaitStopped,  // until the job is stopped (it has met the terminal from the background)
  kCtrlC,        // Ctrl+C once the program's screen is up again: it ends, status 130
};
struct Action {
  Step step;
  const char* line = "";
  // kType: whether the line gives the prompt back (not a job in the
  // foreground).
  bool prompt_after = true;
};
struct JobCase {
  const char* name;
  std::vector<Action> actions;
  // What the shell says at the end, on a line somewhere.
  const char* shell_says;
};

std::string Replace(std::string text, const std::string& program) {
  for (std::size_t at; (at = text.find('Q')) != std::string::npos;) text.replace(at, 1, program);
  return text;
}

// The screen holds text anywhere.
bool ScreenHas(PtyProcess& p, const std::string& text) {
  for (int row = 0; row < p.screen().rows(); ++row)
    if (p.screen().Row(row).find(text) != std::string::npos) return true;
  return false;
}

// The number after the last "pid=" on the screen; 0 if none.
pid_t PidOnScreen(PtyProcess& p) {
  pid_t pid = 0;
  for (int row = 0; row < p.screen().rows(); ++row) {
    const std::string line = p.screen().Row(row);
    const auto at = line.find("pid=");
    if (at != std::string::npos && at + 4 < line.size() && std::isdigit(line[at + 4]))
      pid = static_cast<pid_t>(std::stol(line.substr(at + 4)));
  }
  return pid;
}

// The state letter of /proc/PID/stat (R, S, T, ...), or 0 when it has gone.
char ProcessState(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[512];
  const ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return 0;
  const std::string text(buffer, static_cast<std::size_t>(n));
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : 0;
}

void PrintTo(const JobCase& c, std::ostream* os) {
  *os << c.name;
}

class JobControl : public ::testing::TestWithParam<JobCase> {};

TEST_P(JobControl, EndsWithoutStoppingAgain) {
  const JobCase& c = GetParam();
  ScratchPackage package;
  PtyProcess::Options o;
  o.args = {"/bin/bash", "--norc", "--noprofile", "-i"};
  o.cwd = package.path();
  // A prompt that counts the commands (lines typed before it would be lost
  // while a job has the terminal).
  o.env = {"PS1=[\\#]> ", "HISTFILE=/dev/null", "PROMPT_COMMAND"};
  PtyProcess p(o);
  int prompt = 1;
  const auto next_prompt = [&] {
    const std::string text = "[" + std::to_string(prompt++) + "]> ";
    return p.WaitUntil([&] { return ScreenHas(p, text); }, kDeadline, "the prompt " + text);
  };
  ASSERT_TRUE(next_prompt());
  const std::string program = QuillonBinary() + " --display=terminal --no-sound";
  pid_t pid = 0;
  for (const Action& a : c.actions) {
    switch (a.step) {
      case Step::kType:
        p.Send(Replace(a.line, program) + "\r");
        if (a.prompt_after) {
          ASSERT_TRUE(next_prompt()) << p.Describe();
        }
        break;
      case Step::kCtrlZ:
        // The program's screen is up: it has the terminal.
        ASSERT_TRUE(p.WaitUntil([&] { return p.screen().alt_screen(); }, kDeadline,
                                "the program's screen"));
        p.Send("\x1a");
        ASSERT_TRUE(p.WaitUntil([&] { return ScreenHas(p, "Stopped"); }, kDeadline,
                                "the shell to tell of the stop"))
            << p.Describe();
        ASSERT_TRUE(next_prompt()) << p.Describe();
        break;
      case Step::kCtrlC:
        ASSERT_TRUE(p.WaitUntil([&] { return p.screen().alt_screen(); }, kDeadline,
                                "the program's screen again"))
            << p.Describe();
        p.Send("\x03");
        ASSERT_TRUE(next_prompt()) << p.Describe();
        break;
      case Step::kNotePid:
        p.Send("echo \"pid=$(jobs -p %1)\"\r");
        ASSERT_TRUE(next_prompt()) << p.Describe();
        pid = PidOnScreen(p);
        break;
      case Step::kWaitStopped:
        ASSERT_TRUE(p.WaitUntil([&] { return ProcessState(pid) == 'T'; }, kDeadline,
                                "the job to stop in the background"))
            << p.Describe();
        break;
    }
  }
  if (pid != 0) {
    // Gone: bash has reaped it, so its jobs table knows how it ended.
    EXPECT_TRUE(
        p.WaitUntil([&] { return ProcessState(pid) == 0; }, kDeadline, "the program to end"))
        << p.Describe();
  }
  // How the last command ended, then the jobs (bash tells of one that
  // ended in the background there at the latest).
  p.Send("echo \"end $?\"; jobs; echo jobs-done\r");
  EXPECT_TRUE(p.WaitUntil([&] { return ScreenHas(p, "jobs-done"); }, kDeadline, "the jobs list"));
  // bash tells of a job's end before its next prompt at the latest.
  p.Send("echo all-done\r");
  EXPECT_TRUE(p.WaitUntil([&] { return ScreenHas(p, c.shell_says); }, kDeadline,
                          std::string("the shell to say \"") + c.shell_says + "\""))
      << p.Describe();
  // No job is left stopped.
  bool after_end = false;
  for (int row = 0; row < p.screen().rows(); ++row) {
    const std::string line = p.screen().Row(row);
    if (line.rfind("end ", 0) == 0) after_end = true;
    EXPECT_FALSE(after_end && line.find("Stopped") != std::string::npos) << p.Describe();
  }
  p.Send("exit 0\r");
  EXPECT_EQ(p.WaitForExit(), 0) << p.Describe();
}

using enum Step;
INSTANTIATE_TEST_SUITE_P(
    Bash, JobControl,
    ::testing::Values(
        // timeout runs it in a process group of its own: the background.
        JobCase{"Timeout", {{kType, "timeout 3 Q"}}, "end 124"},
        JobCase{"BackgroundKill",
                {{kType, "Q &"}, {kNotePid}, {kWaitStopped}, {kType, "kill %1"}},
                "Terminated"},
        JobCase{"BackgroundHangup",
                {{kType, "Q &"}, {kNotePid}, {kWaitStopped}, {kType, "kill -HUP %1"}},
                "Hangup"},
        JobCase{"BackgroundInterrupt",
                {{kType, "Q &"},
                 {kNotePid},
                 {kWaitStopped},
                 {kType, "kill -INT %1"},
                 // bash continues a stopped job only for SIGTERM and SIGHUP.
                 {kType, "kill -CONT %1"}},
                "Interrupt"},
        JobCase{"StoppedKill",
                {{kType, "Q", false}, {kCtrlZ}, {kNotePid}, {kType, "kill %1"}},
                "Terminated"},
        JobCase{"StoppedThenBackground",
                {{kType, "Q", false},
                 {kCtrlZ},
                 {kNotePid},
                 {kType, "bg"},
                 {kWaitStopped},
                 {kType, "kill %1"}},
                "Terminated"},
        // As with less: stopped again on its way to the screen in the
        // background, then back on it in the foreground.
        JobCase{"StoppedBackgroundForeground",
                {{kType, "Q", false},
                 {kCtrlZ},
                 {kNotePid},
                 {kType, "bg"},
                 {kWaitStopped},
                 {kType, "fg", false},
                 {kCtrlC}},
                "end 130"}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test
