// X servers for the window tests: one of a test's own (Xvfb on a free
// display number, openbox on it when asked), or the one that the CTest
// fixture window.x_server.start started for the tests to share.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "child.hpp"

namespace quillon::e2e {

// Xvfb of its own size, 24-bit colour, kept as it is when its last client
// leaves (a reset in between refuses the next connections), with the
// openbox window manager on it when asked; both end with the object. Their
// output goes to files in log_dir (their own scratch files when empty).
class XServer {
 public:
  XServer(int width, int height, bool window_manager, const std::filesystem::path& log_dir = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  // ":N", or empty when the server did not start (error() says why).
  const std::string& display() const { return display_; }
  const std::string& error() const { return error_; }
  // Ends the server at once, as a crash or a lost connection does.
  void Kill();

 private:
  std::unique_ptr<test::Child> server_, manager_;
  std::string display_, error_;
};

// The display of the X server that the SharedDesktop cases run on: the one
// the CTest fixture recorded in state_file, else DISPLAY's (a binary run by
// hand). Empty when there is none, with why saying so.
std::string SharedDisplay(const std::filesystem::path& state_file, std::string& why);

}  // namespace quillon::e2e
