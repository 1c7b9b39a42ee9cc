// quillon: the command line, then the session.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.hpp"
#include "app/demo.hpp"
#include "app/frontend_table.hpp"
#include "app/session.hpp"
#include "frontends/common/signal_guard.hpp"
#include "frontends/headless/script.hpp"
#include "pc/exit_status.hpp"

namespace {

namespace exit_status = quillon::pc::exit_status;

// Help and version go to standard output; a stream that cannot take them
// (a full disk, a closed pipe) is an error, not a quiet success.
int WriteOut(const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quillon: write error: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return exit_status::kOutput;
  }
  return exit_status::kNormal;
}

// Files named on the command line are the caller's: relative to where the
// program was started, not to the package directory it runs in.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

// Until the session is set up nothing needs giving back, and memory may be
// too short even to throw: the message and the status at once.
[[noreturn]] void OutOfMemoryAtStart() {
  static constexpr char kMessage[] = "quillon: out of memory\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(exit_status::kUsage);
}

// A run that a signal ended, once everything is put away, ends by that
// signal itself, as the shell expects of a job it killed (its status is
// 128 + the signal there; job control says "Terminated", "Hangup", ...).
int EndAs(int status) {
  const int sig = quillon::frontends::EndingSignal();
  if (sig == 0 || status != exit_status::Signal(sig)) return status;
  std::fflush(nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  return status;  // where the signal does not end the process after all
}

}  // namespace

// Memory that runs out before the program runs (the command line, the
// session's set-up) ends the run with a message; inside the program it is
// the program's own run-time error.
int main(int argc, char** argv) try {
  std::set_new_handler(OutOfMemoryAtStart);
  quillon::CommandLine c = quillon::ParseCommandLine(argc, argv, stderr);
  switch (c.action) {
    case quillon::CommandLine::Action::kHelp:
      return WriteOut(quillon::HelpText());
    case quillon::CommandLine::Action::kVersion:
      return WriteOut(quillon::VersionText());
    case quillon::CommandLine::Action::kUsageError:
      return exit_status::kUsage;
    case quillon::CommandLine::Action::kRun:
      break;
  }
  quillon::SessionOptions& o = c.options;
  // A desktop or a login profile can ask for it once for every run; "0"
  // or empty is off.
  if (const char* a = std::getenv("QUILLON_ACCESSIBLE");
      a != nullptr && *a != '\0' && std::string_view(a) != "0")
    o.accessible = true;
  if ((!c.script.empty() || !o.snapshots.empty()) && o.display.empty()) o.display = "headless";
  if (!c.script.empty()) {
    try {
      o.script = quillon::headless::LoadScript(c.script);
    } catch (const quillon::headless::ScriptError& e) {
      // A bad line as compilers name one: quillon:FILE:LINE: message.
      std::fprintf(stderr, "quillon:%s%s\n", e.line() > 0 ? "" : " ", e.what());
      return exit_status::kUsage;
    }
  }
  for (std::string& snapshot : o.snapshots) snapshot = Absolute(snapshot);
  for (std::string* path : {&o.record, &o.wav, &o.capture_dir}) {
    if (!path->empty()) *path = Absolute(*path);
  }
  if (c.demo) {
    std::string error;
    const std::optional<std::string> demo = quillon::PrepareDemo(error);
    if (!demo) {
      std::fprintf(stderr, "quillon: %s\n", error.c_str());
      return exit_status::kUsage;
    }
    c.directory = *demo;
  }
  if (!c.directory.empty() && ::chdir(c.directory.c_str()) != 0) {
    std::fprintf(stderr, "quillon: cannot change to directory '%s': %s\n", c.directory.c_str(),
                 std::strerror(errno));
    return exit_status::kUsage;
  }
  std::set_new_handler(nullptr);
  int status = 0;
  try {
    quillon::Session session(std::move(o), quillon::FrontEndKinds());
    status = session.Run();
  } catch (const quillon::SessionError& e) {
    std::fprintf(stderr, "quillon: %s\n", e.what());
    return e.status();
  }
  return EndAs(status);
} catch (const std::bad_alloc&) {
  std::fputs("quillon: out of memory\n", stderr);
  return exit_status::kUsage;
}
