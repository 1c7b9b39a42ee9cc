// Where each screen puts the user's attention (the focus cell a screen
// reader's cursor follows), as the program runs through its screens.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "test_screen_rows.hpp"
#include "title/title_sequence.hpp"

namespace quillon::test {
namespace {

// Runs the program on a headless machine and compares the video's focus with the place the user
// should be looking at. FocusOf turns the zero-based focus into the 1-based Cell of the
// expectations. One test plays key and click scripts through RunMainFlow, one records the focus
// during typing through FocusLog, which wraps the harness's front end, and one calls Focus
// directly with cells on and off the screen.
struct Cell {
  int row = 0, col = 0;  // from 1, as the screens give them
  bool operator==(const Cell&) const = default;
};

Cell FocusOf(const Harness& h) {
  const pc::Video& v = h.machine.video;
  // The default Cell {0, 0} stands for no focus; rows and columns count from 1, so it cannot be
  // taken for a real cell.
  if (!v.has_focus()) return {};
  return {v.focus_row() + 1, v.focus_col() + 1};
}

TEST(Focus, EachScreenPutsItWhereTheUserLooks) {
  struct Case {
    const char* what;
    const char* disk_inf;  // nullptr: none
    const char* script;
    Cell focus;
  };
  // The two files differ in the label alone: "QUILLON 5" makes item 2 ask for the second disk,
  // plain "QUILLON" does not.
  const char* hd = "QUILLON\r\nabc\r\n 0 \r\n 0 \r\n";
  const char* floppy = "QUILLON 5\r\nabc\r\n 0 \r\n 0 \r\n";
  for (const Case& c : {
           // Item n is on row 9 + n and its label starts at column 35, so item 6 gives {15, 35}.
           // With no item selected the focus goes to the hint at {19, 20}.
           Case{"fresh menu: item 1", hd, "", {10, 35}},
           Case{"bar moved down twice", hd, "key DOWN\nkey DOWN", {12, 35}},
           Case{"bar held at item 6",
                hd,
                "key DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey P\nkey DOWN",
                {15, 35}},
           Case{"bar up again", hd, "key DOWN\nkey DOWN\nkey H", {11, 35}},
           Case{"no item highlighted", hd, "click 17 40\nkey UP", {19, 20}},
           Case{"monitor screen", hd, "key 4", {15, 35}},
           Case{"monitor screen asked again after 3", hd, "key 4\nkey 3", {15, 35}},
           Case{"printer screen", hd, "key 5", {15, 35}},
           Case{"back on the menu after a choice", hd, "key 5\nkey 2", {10, 35}},
           Case{"second-disk screen", floppy, "key 2", {14, 20}},
           Case{"error screen", nullptr, "", {9, 20}},
           Case{"menu after the error", nullptr, "key ENTER", {10, 35}},
       }) {
    SCOPED_TRACE(c.what);
    Harness h(c.script);
    // With no DISK.INF the configuration cannot be read, which is how the last two cases reach the
    // error screen.
    if (c.disk_inf != nullptr) h.dir.Write("DISK.INF", c.disk_inf);
    ASSERT_TRUE(h.RunUntilIdle([&] { RunMainFlow(h.p); }));
    EXPECT_EQ(FocusOf(h), c.focus) << "focus at " << FocusOf(h).row << "," << FocusOf(h).col;
  }
}

// The focus as each wait of the typewriter sees it, with the character
// shown there.
class FocusLog final : public pc::FrontEnd {
 public:
  explicit FocusLog(Harness& h) : h_(h) { h.machine.SetFrontEnd(this); }
  // The machine must not keep a pointer to a log that is gone. A log therefore has to be declared
  // after its harness, so that it is destroyed first.
  ~FocusLog() override { h_.machine.SetFrontEnd(&h_.frontend); }
  void Pump(pc::Machine& m) override { h_.frontend.Pump(m); }
  // The focus is noted before the wait is passed on, so the entry shows what the user has in front
  // of them while it lasts.
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override {
    const pc::Video& v = m.video;
    if (v.has_focus()) {
      const pc::Cell& cell = v.cell(v.focus_row(), v.focus_col());
      seen_.push_back({v.focus_col() + 1, static_cast<char>(cell.ch)});
    }
    h_.frontend.Wait(m, deadline, for_input);
  }
  // (column, character) at each wait with a focus.
  std::vector<std::pair<int, char>> seen_;

 private:
  Harness& h_;
};

TEST(Focus, TheTypewriterFollowsTheLetterJustTyped) {
  Harness h;
  InitStartupState(h.p);
  h.rt.Screen(2);
  EXPECT_FALSE(h.machine.video.has_focus()) << "a new mode has no focus";
  FocusLog log(h);
  // The first letter lands one column after the last argument: 'A' at 6, and 'c', the fourth
  // character, at 5 + 4 = 9.
  TypeText(h.p, "Ab c", 3, 5);
  EXPECT_EQ(FocusOf(h), (Cell{3, 9}));
  // Each letter is focused while its click and pause run; the blank too.
  std::vector<std::pair<int, char>> letters;
  // One letter can span several waits, so equal neighbours are merged. The column is part of the
  // pair, which would keep a doubled letter as two entries.
  for (const auto& s : log.seen_)
    if (letters.empty() || letters.back() != s) letters.push_back(s);
  EXPECT_EQ(letters, (std::vector<std::pair<int, char>>{{6, 'A'}, {7, 'b'}, {8, ' '}, {9, 'c'}}));
  h.rt.Cls();
  EXPECT_FALSE(h.machine.video.has_focus()) << "a cleared screen has no focus";
}

TEST(Focus, NamesOnlyCellsOfTheScreenAndDrawsNothing) {
  Harness h;
  h.rt.Screen(0);
  h.rt.Locate(4, 7);
  // Taken after Screen and Locate, so that a later difference could come from Focus alone.
  const std::uint64_t before = h.machine.video.generation();
  h.rt.Focus(25, 80);
  EXPECT_EQ(FocusOf(h), (Cell{25, 80}));
  EXPECT_EQ(h.machine.video.generation(), before) << "the focus is no change of the picture";
  // The video counts from 0, so Locate(4, 7) reads back as row 3, column 6.
  EXPECT_EQ(h.machine.video.cursor_row(), 3) << "the program's cursor stays";
  EXPECT_EQ(h.machine.video.cursor_col(), 6);
  // Each bad cell is one step past a different edge of the 25 by 80 screen.
  for (const Cell bad : {Cell{0, 1}, Cell{26, 1}, Cell{1, 0}, Cell{1, 81}}) {
    try {
      h.rt.Focus(bad.row, bad.col);
      ADD_FAILURE() << "no error for " << bad.row << "," << bad.col;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), err::kIllegalFunctionCall);
    }
  }
}

}  // namespace
}  // namespace quillon::test
