// The terminal front end in a real xterm, with xterm's default resources, on
// an X server (Xvfb) of its own: Alt+N, typed as a user types it, starts
// item 1.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "files.hpp"
#include "quillon_run.hpp"
#include "wait.hpp"
#include "x_server.hpp"
#include "x_session.hpp"
// clang-format off
// After gtest: Xlib's macros (None, Bool) would clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace quillon::e2e {
namespace {

using namespace std::chrono_literals;

// The demo package, with item 1's module replaced by one that leaves a mark.
class MarkingPackage : public test::ScratchPackage {
 public:
  MarkingPackage() {
    test::WriteFile(path() / "vellomir.mod", "#!/bin/sh\necho started > started.txt\n", 0700);
  }
  bool started() const { return Exists("started.txt"); }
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
                .env = {"LC_ALL=C.UTF-8"}});
  std::optional<Window> w;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        w = x.Find("quillon-xterm");
        return w.has_value() || !xterm->Running();
      },
      60s, "the xterm window"))
      << xterm->Describe();
  ASSERT_TRUE(w) << xterm->Describe();
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  XSetInputFocus(d, *w, RevertToParent, CurrentTime);
  // Real key events, Alt held around N. The first one may only cut the
  // title short; once the menu reads keys, one starts item 1.
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode n = XKeysymToKeycode(d, XK_n);
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (!package.started() && std::chrono::steady_clock::now() < end && xterm->Running()) {
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, n, True, 0);
    XTestFakeKeyEvent(d, n, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XSync(d, False);
    // The next key once half a second has passed without the mark.
    if (test::WaitUntil([&] { return package.started(); }, 500ms, "item 1's mark")) break;
  }
  XCloseDisplay(d);
  EXPECT_TRUE(package.started()) << "waited 90 s for item 1 to start\n" << xterm->Describe();
}

}  // namespace
}  // namespace quillon::e2e
