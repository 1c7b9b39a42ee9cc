// The real program on a sixel terminal whose answers come late, as over a
// slow link or on a busy machine: they are awaited through the title's
// first pause, the title comes in true pixels and lasts its full time, and
// answers that come too late are never taken as keys.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "program_on_pixel_terminal.hpp"

namespace quillon::e2e {
namespace {

using namespace quillon::test;
using Clock = std::chrono::steady_clock;

// What the terminal answers, held back by a delay, and optionally sent a
// byte at a time, 10 ms apart.
class SlowLink {
 public:
  SlowLink(std::chrono::milliseconds delay, bool bytewise) : delay_(delay), bytewise_(bytewise) {}

  void Answer(std::string_view bytes) {
    Clock::time_point due = Clock::now() + delay_;
    if (!bytewise_) {
      queue_.push_back({due, std::string(bytes)});
      return;
    }
    for (char c : bytes) {
      queue_.push_back({due, std::string(1, c)});
      due += 10ms;
    }
  }
  // Sends what is due.
  void Pass(PtyProcess& p) {
    while (!queue_.empty() && queue_.front().due <= Clock::now()) {
      p.Send(queue_.front().bytes);
      queue_.pop_front();
    }
  }

 private:
  struct Held {
    Clock::time_point due;
    std::string bytes;
  };
  std::chrono::milliseconds delay_;
  bool bytewise_;
  std::deque<Held> queue_;
};

// The program on a pty whose terminal answers as a VT340 of 8 x 16 cells,
// through a slow link.
class SlowAnswers {
 public:
  SlowAnswers(std::chrono::milliseconds delay, bool bytewise)
      : link_(delay, bytewise),
        started_(Clock::now()),
        run_({}, [this](std::string_view s) { link_.Answer(s); }) {}

  PtyProcess& p() { return run_.p(); }
  PixelTerminal& terminal() { return run_.terminal(); }

  // Runs until done() holds, the link passing answers meanwhile; also
  // notes what the title showed on its way.
  ::testing::AssertionResult RunUntil(const std::function<bool()>& done,
                                      std::chrono::milliseconds deadline, std::string_view what) {
    return p().WaitUntil(
        [&] {
          link_.Pass(p());
          saw_text_in_cells_ =
              saw_text_in_cells_ || p().screen().Text(0, 5, 19) == "Tinkerwell Software";
          credit_in_pixels_ =
              credit_in_pixels_ || run_.TextInPixels(19, 27, "Written by Dr. Ilsa Mareck");
          return done();
        },
        deadline, what);
  }
  ::testing::AssertionResult RunToMenu(std::chrono::milliseconds deadline) {
    const auto r = RunUntil([&] { return MenuUp(); }, deadline, "the menu");
    menu_after_ = Clock::now() - started_;
    return r;
  }
  bool MenuUp() { return p().screen().Text(14, 29, 16) == " 6 - EXIT to DOS"; }

  // The typed line in characters, as drawn where there are no pixels.
  bool saw_text_in_cells_ = false;
  bool credit_in_pixels_ = false;
  Clock::duration menu_after_{};

 private:
  SlowLink link_;
  Clock::time_point started_;
  ProgramOnPixelTerminal run_;
};

// The title lasts 21.2 s on the program's clock; a title cut short by an
// answer taken as a key would bring the menu within a few seconds.
constexpr auto kWholeTitle = 20s;

struct SlowCase {
  const char* name;
  int delay_ms;
  bool bytewise;
  bool in_pixels;  // the answers come within the title's first pause
};

class SlowLinkTitle : public ::testing::TestWithParam<SlowCase> {};

TEST_P(SlowLinkTitle, IsWholeAndLastsItsTime) {
  SlowAnswers run(std::chrono::milliseconds(GetParam().delay_ms), GetParam().bytewise);
  ASSERT_TRUE(run.RunToMenu(90s));
  EXPECT_GE(run.menu_after_, kWholeTitle) << "the title was cut short";
  EXPECT_TRUE(run.terminal().faults().empty()) << run.terminal().faults().front();
  if (GetParam().in_pixels) {
    EXPECT_TRUE(run.credit_in_pixels_) << run.terminal().images().size() << " images";
    EXPECT_FALSE(run.saw_text_in_cells_);
  } else {
    EXPECT_TRUE(run.terminal().images().empty());
    EXPECT_TRUE(run.saw_text_in_cells_) << "no title in characters";
  }
  // Nothing of the answers reached the keys: the menu is as it came up.
  EXPECT_TRUE(run.p().WaitIdle());
  EXPECT_TRUE(run.MenuUp()) << run.p().screen().Dump();
  run.p().Send("6");
  EXPECT_EQ(run.p().WaitForExit(), 0);
  // A run that drew in characters for want of an answer says so, once the
  // terminal is given back.
  const bool said = run.p().received().find("did not answer in time") != std::string::npos;
  EXPECT_EQ(said, !GetParam().in_pixels);
}

INSTANTIATE_TEST_SUITE_P(Delays, SlowLinkTitle,
                         ::testing::Values(SlowCase{"Late300ms", 300, false, true},
                                           SlowCase{"Late800ms", 800, false, true},
                                           SlowCase{"Late1600ms", 1600, false, false},
                                           SlowCase{"Late300msByteByByte", 300, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key typed while the answers are awaited ends the title as on a fast
// link: its first letter, in pixels, then the menu.
TEST(SlowLinkKeys, AKeyTypedDuringTheWaitCutsTheTitleShort) {
  SlowAnswers run(800ms, false);
  ASSERT_TRUE(run.RunUntil([&] { return run.terminal().questions() >= 1; }, 30s, "the questions"));
  run.p().Send("x");
  ASSERT_TRUE(run.RunToMenu(30s));
  EXPECT_LT(run.menu_after_, 10s);
  ASSERT_EQ(run.terminal().images().size(), 1u);
  EXPECT_EQ(run.terminal().images()[0].row, 0);
  EXPECT_EQ(run.terminal().images()[0].col, 5);
  run.p().Send("6");
  EXPECT_EQ(run.p().WaitForExit(), 0);
}

}  // namespace
}  // namespace quillon::e2e
