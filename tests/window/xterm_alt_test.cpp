// The terminal front end in a real xterm, with xterm's default resources, on
// an X server (Xvfb) of its own: Alt+N, typed as a user types it, starts
// item 1.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "quillon_run.hpp"
#include "x_session.hpp"
// clang-format off
// After gtest: Xlib's macros (None, Bool) would clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace quillon::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The demo package, with item 1's module replaced by one that leaves a mark.
class MarkingPackage : public Package {
 public:
  MarkingPackage() {
    Write("vellomir.mod", "#!/bin/sh\necho started > started.txt\n");
    fs::permissions(dir() / "vellomir.mod", fs::perms::owner_all);
  }
  bool started() const { return fs::exists(dir() / "started.txt"); }
};

TEST(XtermKeys, AltNFromAnXtermWithDefaultResourcesStartsItemOne) {
  // The keyboard focus is the server's: a server of its own.
  XServer server(1280, 1024, false);
  ASSERT_FALSE(server.display().empty()) << server.error();
  XSession x(server.display().c_str());
  ASSERT_TRUE(x.ok()) << "no connection to " << server.display();
  MarkingPackage package;
  const auto xterm = StartQuillon(
      package, {.args = {"--display=terminal", "--no-sound"},
                .display = server.display(),
                .terminal = {"xterm", "-T", "quillon-xterm", "-geometry", "80x25", "-e"},
                .env = {{"LC_ALL", "C.UTF-8"}}});
  std::optional<Window> w;
  ASSERT_TRUE(PollUntil(
                  [&] {
                    w = x.Find("quillon-xterm");
                    return w.has_value() || !xterm->running();
                  },
                  60s) &&
              w)
      << "waited 60 s for the xterm window; " << xterm->Describe();
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  XSetInputFocus(d, *w, RevertToParent, CurrentTime);
  // Real key events, Alt held around N. The first one may only cut the
  // title short; once the menu reads keys, one starts item 1.
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode n = XKeysymToKeycode(d, XK_n);
  const auto end = Clock::now() + 90s;
  while (!package.started() && Clock::now() < end && xterm->running()) {
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, n, True, 0);
    XTestFakeKeyEvent(d, n, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XSync(d, False);
    PollUntil([&] { return package.started(); }, 500ms, 50ms);
  }
  XCloseDisplay(d);
  EXPECT_TRUE(package.started()) << "waited 90 s for item 1 to start; " << xterm->Describe();
}

}  // namespace
}  // namespace quillon::e2e
