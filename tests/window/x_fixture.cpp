// The X server that the window tests share, as a CTest fixture:
//
//   quillon_x_fixture start STATE WIDTHxHEIGHT
//   quillon_x_fixture stop STATE
//
// start runs Xvfb (24-bit colour, no reset when its last client leaves) on
// a free display number with the openbox window manager on it, leaves both
// running and records in STATE the display (":N") and their process ids,
// one a line; a server recorded there before is stopped first. stop ends
// the processes STATE names and removes it. Their output goes to files
// beside STATE.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "child.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using quillon::e2e::PollUntil;
using quillon::e2e::ReadFile;

// Whether pid is a live process of that name (a number written in STATE
// long ago may name another process by now).
bool Is(pid_t pid, const std::string& name) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::string comm = ReadFile(proc / "comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (comm != name) return false;
  // A zombie has ended; its parent has not yet reaped it.
  const std::string stat = ReadFile(proc / "stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

int Stop(const fs::path& state) {
  std::ifstream in(state);
  std::string display;
  pid_t server = 0, manager = 0;
  if (!(in >> display >> server >> manager)) return 0;  // nothing recorded: nothing runs
  int status = 0;
  for (const auto& [pid, name] : {std::pair{manager, "openbox"}, std::pair{server, "Xvfb"}}) {
    if (pid <= 0 || !Is(pid, name)) continue;
    kill(pid, SIGTERM);
    if (!PollUntil([pid = pid, name = name] { return !Is(pid, name); }, std::chrono::seconds(30))) {
      std::fprintf(stderr, "%s (pid %d) did not end on SIGTERM within 30 s; killed\n", name,
                   static_cast<int>(pid));
      kill(pid, SIGKILL);
      status = 1;
    }
  }
  std::error_code ec;
  fs::remove(state, ec);
  return status;
}

int Start(const fs::path& state, const std::string& size) {
  int width = 0, height = 0;
  if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "bad screen size %s\n", size.c_str());
    return 2;
  }
  Stop(state);
  const fs::path logs = state.parent_path() / (state.stem().string() + "-logs");
  fs::create_directories(logs);
  quillon::e2e::XServer server(width, height, true, logs);
  if (server.display().empty()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const auto [server_pid, manager_pid] = server.Release();
  const fs::path part = state.string() + ".part";
  std::ofstream(part) << server.display() << "\n" << server_pid << "\n" << manager_pid << "\n";
  fs::rename(part, state);
  std::printf("X server %s (Xvfb pid %d, openbox pid %d); its output in %s\n",
              server.display().c_str(), static_cast<int>(server_pid), static_cast<int>(manager_pid),
              logs.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 2 ? argv[1] : "";
  if (verb == "start" && argc == 4) return Start(argv[2], argv[3]);
  if (verb == "stop" && argc == 3) return Stop(argv[2]);
  std::fprintf(stderr, "usage: %s start STATE WIDTHxHEIGHT | stop STATE\n", argv[0]);
  return 2;
}
