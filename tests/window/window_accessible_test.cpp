// The window for tools that read window titles (--accessible): its title
// carries the text of the focus row as shown, on the shared X server.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "quillon_run.hpp"
#include "wait.hpp"
#include "x_server.hpp"
#include "x_session.hpp"

namespace quillon::e2e {
namespace {

using std::chrono::seconds;

TEST(SharedDesktopAccessible, TheTitleCarriesTheFocusRow) {
  std::string why;
  const std::string display = SharedDisplay(QUILLON_X_STATE, why);
  ASSERT_FALSE(display.empty()) << why;
  XSession x(display.c_str());
  ASSERT_TRUE(x.ok()) << "cannot connect to the X display " << display;

  test::ScratchPackage p;
  std::filesystem::remove(p.path() / "vellomir.mod");
  const auto q = StartQuillon(
      p, {.args = {"--display=window", "--no-sound", "--accessible"}, .display = display});
  std::optional<Window> w;
  const auto titled = [&](const std::string& title) {
    const std::string what = "a window titled \"" + title + "\"";
    return test::WaitUntil([&] { return (w = x.Find(title, q->pid())).has_value(); }, seconds(60),
                           what, Describing([&] { return q->Describe(); }));
  };
  // The title's line 3 stays in focus while the product title and the logo
  // are shown; then the menu's first item.
  ASSERT_TRUE(titled("Quillon - presents a training system for advanced cardiac life support..."));
  ASSERT_TRUE(titled("Quillon - 1 - Vellomir Drill"));
  x.Key(*w, XK_Down);
  ASSERT_TRUE(titled("Quillon - 2 - Tessaly Tracings"));
  x.Key(*w, XK_Up);
  ASSERT_TRUE(titled("Quillon - 1 - Vellomir Drill"));
  x.Key(*w, XK_1);
  ASSERT_TRUE(titled("Quillon - Error Number: 53"));
  x.Key(*w, XK_Return);
  ASSERT_TRUE(titled("Quillon - 1 - Vellomir Drill"));
  x.Key(*w, XK_4);
  EXPECT_TRUE(titled("Quillon - Press a number: < 1 > < 2 > < 3 >"));
}

}  // namespace
}  // namespace quillon::e2e
