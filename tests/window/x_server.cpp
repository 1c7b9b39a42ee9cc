#include "x_server.hpp"

#include <signal.h>

#include <cstdlib>
#include <exception>
#include <fstream>

#include "files.hpp"
#include "quillon_run.hpp"
#include "x_session.hpp"

namespace quillon::e2e {

using namespace std::chrono_literals;

namespace {

// A file of its own for the output, or one in dir: emptied now, so that
// nothing of an earlier run is read as this one's.
test::Stream LogFile(const std::filesystem::path& dir, const char* name) {
  if (dir.empty()) return test::Stream::Capture();
  test::WriteFile(dir / name, "");
  return test::Stream::Path(dir / name);
}

}  // namespace

XServer::XServer(int width, int height, bool window_manager, const std::filesystem::path& log_dir) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  try {
    // The server writes its display number on standard output once it
    // listens.
    test::ChildOptions o =
        Tool({"Xvfb", "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen});
    o.out = LogFile(log_dir, "xvfb.out");
    o.err = LogFile(log_dir, "xvfb.err");
    server_ = std::make_unique<test::Child>(std::move(o));
  } catch (const std::exception& e) {
    error_ = std::string("cannot start Xvfb: ") + e.what();
    return;
  }
  std::string number;
  const testing::AssertionResult listens = test::WaitUntil(
      [&] {
        const std::string out = server_->out();
        if (out.find('\n') == std::string::npos) return !server_->Running();
        number = out.substr(0, out.find('\n'));
        return true;
      },
      60s, "Xvfb to write its display number", Describing([&] { return server_->Describe(); }));
  if (!listens || number.empty()) {
    error_ = listens ? "Xvfb ended: " + server_->Describe() : listens.message();
    return;
  }
  display_ = ":" + number;
  if (!window_manager) return;
  try {
    // Its startup command runs once it has finished starting: before that
    // it names itself on the root window but may never map a window that
    // a client maps meanwhile (and SDL waits for that map).
    test::ChildOptions o = Tool({"openbox", "--sm-disable", "--startup", "echo openbox-started"},
                                {"DISPLAY=" + display_});
    o.out = LogFile(log_dir, "openbox.out");
    o.err = LogFile(log_dir, "openbox.err");
    manager_ = std::make_unique<test::Child>(std::move(o));
  } catch (const std::exception& e) {
    error_ = std::string("cannot start openbox: ") + e.what();
    display_.clear();
    return;
  }
  XSession x(display_.c_str());
  if (!x.ok()) {
    error_ = "no connection to the new X server " + display_ + "; " + server_->Describe();
    display_.clear();
    return;
  }
  // Ready once it names itself on the root window and has run its
  // startup command.
  const auto started = [&] {
    const std::string out =
        log_dir.empty() ? manager_->out() : test::ReadFile(log_dir / "openbox.out");
    return out.find("openbox-started") != std::string::npos;
  };
  const testing::AssertionResult ready =
      test::WaitUntil([&] { return (x.WindowManagerRuns() && started()) || !manager_->Running(); },
                      60s, "openbox to name itself on " + display_ + " and finish starting",
                      Describing([&] { return manager_->Describe(); }));
  if (!ready || !manager_->Running()) {
    error_ = ready ? "openbox ended: " + manager_->Describe() : ready.message();
    display_.clear();
  }
}

XServer::~XServer() {
  // The window manager first, so that it does not see its server go.
  for (std::unique_ptr<test::Child>* c : {&manager_, &server_}) {
    if (*c == nullptr) continue;
    (*c)->Signal(SIGTERM);
    (*c)->WaitForExit(30s);  // killed after that
  }
}

void XServer::Kill() {
  if (server_ == nullptr) return;
  server_->Signal(SIGKILL);
  server_->WaitForExit();
}

std::string SharedDisplay(const std::filesystem::path& state_file, std::string& why) {
  std::ifstream in(state_file);
  std::string display;
  if (std::getline(in, display) && !display.empty()) return display;
  if (const char* env = std::getenv("DISPLAY"); env != nullptr && *env != '\0') return env;
  why = "no shared X server: " + state_file.string() +
        " is missing (the CTest fixture window.x_server.start writes it) and DISPLAY is unset";
  return "";
}

}  // namespace quillon::e2e
