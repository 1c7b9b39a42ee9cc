// The X server that the window tests share, as a CTest fixture:
//
//   quillon_x_fixture start STATE WIDTHxHEIGHT
//   quillon_x_fixture stop STATE
//
// start leaves a keeper process running that runs Xvfb (24-bit colour, no
// reset when its last client leaves) on a free display number with the
// openbox window manager on it, and records in STATE the display (":N")
// and the keeper's process id, one a line; a keeper recorded there before
// is stopped first. stop ends the keeper, which ends both servers, reaps
// them and removes STATE. Their output goes to files beside STATE.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "files.hpp"
#include "wait.hpp"
#include "x_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The name the kernel gives the keeper (the program's, cut to 15 bytes).
std::string keeper_name;

// Whether pid is a live keeper (a number written in STATE long ago may
// name another process by now).
bool IsKeeper(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::string comm = quillon::test::ReadFile(proc / "comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (pid <= 0 || comm != keeper_name) return false;
  // A zombie has ended; its parent has not yet reaped it.
  const std::string stat = quillon::test::ReadFile(proc / "stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

int Stop(const fs::path& state) {
  std::ifstream in(state);
  std::string display;
  pid_t keeper = 0;
  if (!(in >> display >> keeper)) return 0;  // nothing recorded: nothing runs
  int status = 0;
  if (IsKeeper(keeper)) {
    kill(keeper, SIGTERM);
    const testing::AssertionResult gone = quillon::test::WaitUntil(
        [&] { return !IsKeeper(keeper); }, 60s, "the X server's keeper to end on SIGTERM");
    if (!gone) {
      std::fprintf(stderr, "%s; killed\n", gone.message());
      kill(keeper, SIGKILL);
      status = 1;
    }
  }
  std::error_code ec;
  fs::remove(state, ec);
  return status;
}

// The keeper: the servers live as long as it does.
[[noreturn]] void Keep(const fs::path& state, const fs::path& logs, int width, int height) {
  setsid();
  // Nothing of CTest's: it waits for its pipes to close.
  const std::string log = (logs / "keeper.log").string();
  // Where a stream cannot be reopened it stays as it was: the keeper works
  // without its log.
  const bool reopened = std::freopen("/dev/null", "r", stdin) != nullptr &&
                        std::freopen(log.c_str(), "w", stdout) != nullptr &&
                        std::freopen(log.c_str(), "a", stderr) != nullptr;
  (void)reopened;
  syscall(SYS_close_range, 3U, ~0U, 0U);
  sigset_t stop;
  sigemptyset(&stop);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop, sig);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  int status = 0;
  {
    quillon::e2e::XServer server(width, height, true, logs);
    if (server.display().empty()) {
      quillon::test::WriteFile(state.string() + ".error", server.error() + "\n");
      status = 1;
    } else {
      const fs::path part = state.string() + ".part";
      quillon::test::WriteFile(part, server.display() + "\n" + std::to_string(getpid()) + "\n");
      fs::rename(part, state);
      std::printf("X server %s\n", server.display().c_str());
      std::fflush(stdout);
      int sig = 0;
      sigwait(&stop, &sig);
      std::printf("stopped by signal %d\n", sig);
    }
  }  // the servers end here
  std::error_code ec;
  fs::remove(state, ec);
  std::fflush(stdout);
  std::_Exit(status);
}

int Start(const fs::path& state, const std::string& size) {
  int width = 0, height = 0;
  if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "bad screen size %s\n", size.c_str());
    return 2;
  }
  Stop(state);
  const fs::path error = state.string() + ".error";
  std::error_code ec;
  fs::remove(error, ec);
  const fs::path logs = state.parent_path() / (state.stem().string() + "-logs");
  fs::create_directories(logs);
  std::fflush(nullptr);
  const pid_t keeper = fork();
  if (keeper < 0) {
    std::perror("fork");
    return 1;
  }
  if (keeper == 0) Keep(state, logs, width, height);
  int ws = 0;
  const testing::AssertionResult ready = quillon::test::WaitUntil(
      [&] { return fs::exists(state) || waitpid(keeper, &ws, WNOHANG) == keeper; }, 120s,
      "the X server's keeper to record the display in " + state.string());
  if (!ready || !fs::exists(state)) {
    std::fprintf(stderr, "%s\n%s\nits output: %s\n", ready ? "the keeper ended" : ready.message(),
                 quillon::test::ReadFile(error).c_str(), logs.c_str());
    if (!ready) kill(keeper, SIGTERM);
    return 1;
  }
  const std::string recorded = quillon::test::ReadFile(state);
  std::printf("X server %s, kept by pid %d; its output in %s\n",
              recorded.substr(0, recorded.find('\n')).c_str(), static_cast<int>(keeper),
              logs.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  keeper_name = fs::path(argv[0]).filename().string().substr(0, 15);
  const std::string verb = argc > 2 ? argv[1] : "";
  if (verb == "start" && argc == 4) return Start(argv[2], argv[3]);
  if (verb == "stop" && argc == 3) return Stop(argv[2]);
  std::fprintf(stderr, "usage: %s start STATE WIDTHxHEIGHT | stop STATE\n", argv[0]);
  return 2;
}
