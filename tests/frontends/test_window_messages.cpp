// SDL's log lines go out as the program's own host messages: "quillon: SDL:"
// and the text, warnings and errors only, and held while a front end owns
// the terminal standard error writes to (a pty here) until it is given back.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "frontends/common/host_messages.hpp"
#include "frontends/window/display.hpp"

namespace quillon::window {
namespace {

// Standard error on a pty's terminal side for the test's length.
class PtyStderr {
 public:
  PtyStderr() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    terminal_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    saved_ = ::dup(STDERR_FILENO);
    if (terminal_ >= 0) ::dup2(terminal_, STDERR_FILENO);
  }
  ~PtyStderr() {
    if (saved_ >= 0) ::dup2(saved_, STDERR_FILENO);
    for (const int fd : {saved_, terminal_, master_})
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return terminal_ >= 0 && saved_ >= 0; }
  int terminal() const { return terminal_; }
  // What the terminal shows up to and with the first `until`; what came by
  // the deadline when it does not come.
  std::string ReadUntil(const std::string& until) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1, terminal_ = -1, saved_ = -1;
};

void Mark(const char* text) {
  if (::write(STDERR_FILENO, text, std::char_traits<char>::length(text)) < 0) {
  }
}

TEST(SdlLog, WarningsAreHostMessagesHeldWhileTheTerminalIsTheFrontEnds) {
  PtyStderr pty;
  ASSERT_TRUE(pty.ok());
  RouteSdlLog();

  SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "first %d", 1);
  SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "not shown");
  Mark("<mark 1>");
  std::string seen = pty.ReadUntil("<mark 1>");
  EXPECT_NE(seen.find("quillon: SDL: first 1"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("not shown"), std::string::npos) << seen;

  frontends::HoldHostMessages(pty.terminal());
  SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "second");
  Mark("<mark 2>");
  seen = pty.ReadUntil("<mark 2>");
  EXPECT_EQ(seen.find("second"), std::string::npos) << "written into the screen: " << seen;

  frontends::ReleaseHostMessages();
  seen = pty.ReadUntil("quillon: SDL: second");
  EXPECT_NE(seen.find("quillon: SDL: second"), std::string::npos)
      << "not given out once the terminal is back: " << seen;
}

}  // namespace
}  // namespace quillon::window
