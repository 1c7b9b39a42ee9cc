// The title presentation on the virtual clock: the typewriter with its click,
// the logo with its blink, and the whole timed sequence, counted in ticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "pc/speaker.hpp"
#include "title/title_sequence.hpp"

namespace quillon {
namespace {

constexpr int kFigureLeft = 320, kFigureTop = 90, kFigureRight = 370, kFigureBottom = 118;

// Watches the screen between the headless front end and the machine. The
// program draws in no time on the virtual clock and stops only to pump or
// to wait, so what is seen there stays on the screen until the next look.
class Watcher final : public pc::FrontEnd {
 public:
  using Probe = std::function<std::string(const pc::Video&)>;
  Watcher(test::Harness& h, Probe probe) : h_(h), probe_(std::move(probe)) {
    h.machine.SetFrontEnd(this);
  }
  void Pump(pc::Machine& m) override {
    Look(m);
    h_.frontend.Pump(m);
  }
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override {
    Look(m);
    h_.frontend.Wait(m, deadline, for_input);
  }
  // What the probe saw during tick t.
  const std::string& At(std::int64_t t) const { return std::prev(seen_.upper_bound(t))->second; }
  const std::map<std::int64_t, std::string>& seen() const { return seen_; }

 private:
  void Look(pc::Machine& m) { seen_[pc::TickAt(m.clock().Now())] = probe_(m.video); }

  test::Harness& h_;
  Probe probe_;
  std::map<std::int64_t, std::string> seen_;
};

// The speaker's notes with the moments they start.
class ToneLog final : public pc::SpeakerSink {
 public:
  explicit ToneLog(test::Harness& h) : clock_(h.clock) { h.machine.SetSpeaker(this); }
  struct Sound {
    pc::Nanos start, duration;
    double frequency;
  };
  void Tone(double frequency_hz, pc::Nanos start, pc::Nanos duration) override {
    EXPECT_EQ(start, clock_.Now());  // a click is due when it is played
    tones.push_back({start, duration, frequency_hz});
  }
  std::vector<Sound> tones;

 private:
  pc::VirtualClock& clock_;
};

// The characters of all 25 rows, 80 a row.
std::string Cells(const pc::Video& v) {
  std::string s;
  for (const pc::Cell& c : v.cells()) s += static_cast<char>(c.ch);
  return s;
}

std::string RowOf(const std::string& cells, int row) {
  return cells.substr((row - 1) * 80, 80);
}

bool FigureShown(const pc::Video& v) {
  for (int y = kFigureTop; y <= kFigureBottom; ++y)
    for (int x = kFigureLeft; x <= kFigureRight; ++x)
      if (v.pixel(x, y)) return true;
  return false;
}

bool Blank(const pc::Video& v) {
  for (std::uint8_t p : v.bitmap())
    if (p) return false;
  return true;
}

std::string Padded(const std::string& text, int col, int width = 80) {
  std::string row(width, ' ');
  row.replace(col - 1, text.size(), text);
  return row;
}

void GraphicsMode(test::Harness& h) {
  test::InitStartupState(h.p);
  h.rt.Screen(2);
  h.rt.Window(0, 0, 639, 199);
}

// Checks that each click starts a tick and ends inside it, on note 84.
void ExpectClicksInsideTheirTicks(const ToneLog& log) {
  for (const auto& t : log.tones) {
    const std::int64_t tick = pc::TickAt(t.start);
    EXPECT_EQ(t.start, pc::TickStart(tick));
    EXPECT_EQ(pc::TickAt(t.start + t.duration), tick);
    EXPECT_DOUBLE_EQ(t.frequency, pc::NoteFrequency(84));
  }
}

// --- Typewriter

TEST(TypeText, ShowsEachCharacterRightOfTheMarginAndClicksAllButBlanks) {
  test::Harness h;
  GraphicsMode(h);
  ToneLog log(h);
  TypeText(h.p, "Ab c", 5, 10);
  EXPECT_EQ(h.Text(5, 10, 6), " Ab c ");
  // One tick a character, then the 0.5-second pause of 9 ticks.
  EXPECT_EQ(h.Ticks(), 4 + 9);
  ASSERT_EQ(log.tones.size(), 3u);
  EXPECT_EQ(pc::TickAt(log.tones[0].start), 0);
  EXPECT_EQ(pc::TickAt(log.tones[1].start), 1);
  EXPECT_EQ(pc::TickAt(log.tones[2].start), 3);
  ExpectClicksInsideTheirTicks(log);
  EXPECT_EQ(h.machine.video.cursor_row(), 5);  // row 6, column 1
  EXPECT_EQ(h.machine.video.cursor_col(), 0);
  EXPECT_EQ(h.p.startup.SkipTitle, 0);
}

TEST(TypeText, EmptyOrBlankTextsOnlyPause) {
  {
    test::Harness h;
    GraphicsMode(h);
    ToneLog log(h);
    h.machine.keyboard.PushChar('k');
    TypeText(h.p, "", 4, 5);
    EXPECT_EQ(h.Ticks(), 9);
    EXPECT_TRUE(log.tones.empty());
    EXPECT_TRUE(Blank(h.machine.video));
    EXPECT_EQ(h.machine.keyboard.size(), 1u);  // no poll, the key stays
  }
  {
    test::Harness h;
    GraphicsMode(h);
    ToneLog log(h);
    h.rt.Locate(2, 3);
    h.rt.Print("XYZ");
    TypeText(h.p, "   ", 2, 2);
    EXPECT_EQ(h.Ticks(), 3 + 9);
    EXPECT_TRUE(log.tones.empty());
    EXPECT_TRUE(Blank(h.machine.video));  // the three cells are cleared
  }
}

struct KeyCase {
  const char* name;
  std::vector<std::string> queued;  // keys waiting before the call
  const char* script;
  const char* shown;
  int ticks;
  std::size_t left;  // keys still queued afterwards
  int skip;
};

TEST(TypeText, AKeyStopsTheLineAfterTheCharacterBeforeItsPoll) {
  const KeyCase cases[] = {
      {"waiting letter", {"x"}, "", "H     ", 1 + 9, 0, 1},
      {"extended key counts as one", {std::string{'\0', 80}, "b"}, "", "H     ", 1 + 9, 1, 1},
      {"ENTER then ESC", {"\r", "\x1b"}, "", "H     ", 1 + 9, 1, 1},
      // At 0.1 s, tick 1: taken by the poll after the second character.
      {"key while typing", {}, "@0.1 key x", "He    ", 2 + 9, 0, 1},
      // At 0.3 s, tick 5: in the final pause, no poll follows.
      {"key in the final pause", {}, "@0.3 key x", "Hello ", 5 + 9, 1, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::Harness h(c.script);
    GraphicsMode(h);
    ToneLog log(h);
    for (const std::string& k : c.queued) h.machine.keyboard.Push(k);
    TypeText(h.p, "Hello", 3, 0);
    EXPECT_EQ(h.Text(3, 1, 6), c.shown);
    EXPECT_EQ(h.Ticks(), c.ticks);
    EXPECT_EQ(h.machine.keyboard.size(), c.left);
    EXPECT_EQ(h.p.startup.SkipTitle, c.skip);
    EXPECT_EQ(log.tones.size(), std::string(c.shown).find(' '));
    if (c.left == 1 && !c.queued.empty()) {
      EXPECT_EQ(h.machine.keyboard.Pop(), c.queued.back());
    }
  }
}

// --- Logo

TEST(DrawLogo, DrawsFrameArcsDividerFigureAndLettering) {
  test::Harness h;
  GraphicsMode(h);
  DrawLogo(h.p);
  const pc::Video& v = h.machine.video;
  // Top edge, bottom edge and divider: exactly x 253 to 393 on their rows.
  for (const int y : {68, 122, 89}) {
    SCOPED_TRACE(y);
    for (int x = 0; x < 640; ++x) {
      const bool on_row = x >= 253 && x <= 393;
      if (y == 89 && (x == 243 || x == 403)) continue;  // the side edges cross the row
      EXPECT_EQ(v.pixel(x, y), on_row) << x;
    }
  }
  for (int y = 73; y <= 117; ++y) {
    EXPECT_TRUE(v.pixel(243, y)) << y;
    EXPECT_TRUE(v.pixel(403, y)) << y;
  }
  // The corner arcs, 10 wide and 4 high, end where the edges end.
  const std::pair<int, int> arc_points[] = {
      {253, 69}, {243, 73}, {393, 69}, {403, 73}, {403, 117}, {393, 121}, {253, 121}, {243, 117},
  };
  for (auto [x, y] : arc_points) EXPECT_TRUE(v.pixel(x, y)) << x << "," << y;
  // The figure's chains pass through their points.
  const std::pair<int, int> figure_points[] = {
      {350, 90},  {332, 98},  {348, 90},  {345, 90},  {331, 98},  {345, 102},
      {335, 106}, {343, 109}, {325, 116}, {345, 92},  {349, 97},  {347, 92},
      {357, 98},  {359, 101}, {337, 93},  {327, 94},  {335, 100}, {325, 102},
      {329, 104}, {323, 106}, {338, 112}, {342, 115},
  };
  for (auto [x, y] : figure_points) EXPECT_TRUE(v.pixel(x, y)) << x << "," << y;
  EXPECT_EQ(h.Text(10, 34, 11), " Tinkerwell");
  EXPECT_EQ(h.Text(11, 34, 15), "S o f t w a r e");

  // The lettering cells and the band between top edge and divider hold the
  // lettering and nothing of any line.
  test::Harness letters;
  GraphicsMode(letters);
  letters.rt.Locate(10, 34);
  letters.rt.PrintLine(" Tinkerwell");
  letters.rt.Locate(11, 34);
  letters.rt.PrintLine("S o f t w a r e");
  for (int y = 69; y <= 88; ++y)
    for (int x = 254; x <= 392; ++x)
      EXPECT_EQ(v.pixel(x, y), letters.machine.video.pixel(x, y)) << x << "," << y;
}

TEST(DrawLogo, FigureBlinksInTwoBurstsAndIsLeftAsDrawn) {
  // The figure alone, drawn as the logo's tables give it.
  test::Harness figure;
  GraphicsMode(figure);
  figure.rt.PSet(350, 90);
  PlotTurtleString(figure.rt, "m-18,+8m+16,-8m-3,+0m-14,+8m+14,+4m-10,+4m+8,+3m-18,+7");
  figure.rt.PSet(345, 92);
  PlotTurtleString(figure.rt, "m+4,+5m-2,-5m+2,+5m+8,+1m+2,+3");
  figure.rt.Line(337, 93, 327, 94);
  figure.rt.PSet(335, 100);
  PlotTurtleString(figure.rt, "m-10,+2m+4,+2m-6,+2");
  figure.rt.Line(338, 112, 342, 115);
  // It lies wholly inside the saved rectangle.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x)
      if (figure.machine.video.pixel(x, y)) {
        EXPECT_TRUE(x >= kFigureLeft && x <= kFigureRight && y >= kFigureTop && y <= kFigureBottom)
            << x << "," << y;
      }

  test::Harness h("@1 key x\n@2.5 key y");
  GraphicsMode(h);
  Watcher watch(h, [](const pc::Video& v) { return std::string(FigureShown(v) ? "on" : "off"); });
  DrawLogo(h.p);
  // The 0.75-second pause is 14 ticks; the first put follows at once.
  const std::int64_t first_put = 14;
  EXPECT_EQ(watch.At(first_put - 1), "off");  // not yet drawn
  for (std::int64_t t = 0; t < 42; ++t) {
    const bool off = (t <= 14 && t % 2 == 0) || (t >= 24 && t <= 32 && t % 2 == 0);
    EXPECT_EQ(watch.At(first_put + t), off ? "off" : "on")
        << "tick " << t << " after the first put";
  }
  EXPECT_EQ(h.Ticks(), first_put + 42);
  // After the 26 puts the rectangle is as it was before the first.
  for (int y = kFigureTop; y <= kFigureBottom; ++y)
    for (int x = kFigureLeft; x <= kFigureRight; ++x)
      EXPECT_EQ(h.machine.video.pixel(x, y), figure.machine.video.pixel(x, y)) << x << "," << y;
  // Keys typed meanwhile are not looked at.
  EXPECT_EQ(h.machine.keyboard.size(), 2u);
}

// --- The whole sequence

struct Sequence {
  explicit Sequence(const char* script) : h(script) {
    test::InitStartupState(h.p);
    watch = std::make_unique<Watcher>(
        h, [](const pc::Video& v) { return Cells(v) + (FigureShown(v) ? "F" : "-"); });
    log = std::make_unique<ToneLog>(h);
  }
  test::Harness h;
  std::unique_ptr<Watcher> watch;
  std::unique_ptr<ToneLog> log;
};

int NonBlanks(const std::string& s) {
  int n = 0;
  for (char c : s) n += c != ' ';
  return n;
}

TEST(RunTitleSequence, WithoutAKeyShowsEverythingForItsTimeThenClears) {
  Sequence s("");
  RunTitleSequence(s.h.p);
  const auto& lines = s.h.p.startup.PresentationLines;
  EXPECT_EQ(s.h.Ticks(), 386);
  EXPECT_EQ(s.h.machine.video.mode(), 2);
  EXPECT_TRUE(Blank(s.h.machine.video));
  EXPECT_EQ(s.h.p.startup.SkipTitle, 0);

  // The picture is complete with the last character of line 5 at tick 340
  // and stands through its 0.5 seconds and the final 2 seconds.
  const std::string& final_picture = s.watch->At(385);
  EXPECT_EQ(s.watch->At(340), final_picture);
  EXPECT_NE(s.watch->At(339), final_picture);
  EXPECT_EQ(RowOf(final_picture, 1), Padded(lines[1], 6));
  EXPECT_EQ(RowOf(final_picture, 2), Padded(lines[2], 6));
  EXPECT_EQ(RowOf(final_picture, 3), Padded(lines[3], 6));
  EXPECT_EQ(RowOf(final_picture, 7), Padded("Quillon!", 37));
  EXPECT_EQ(RowOf(final_picture, 10), Padded(" Tinkerwell", 34));
  EXPECT_EQ(RowOf(final_picture, 11), Padded("S o f t w a r e", 34));
  EXPECT_EQ(RowOf(final_picture, 20), Padded(lines[4], 28));
  EXPECT_EQ(RowOf(final_picture, 21), Padded(lines[5], 23));
  EXPECT_EQ(final_picture.back(), 'F');

  // Line 1 starts after the first second; a click for every character but
  // a blank, each ending inside its tick.
  EXPECT_EQ(RowOf(s.watch->At(17), 1), std::string(80, ' '));
  EXPECT_EQ(RowOf(s.watch->At(18), 1), Padded(lines[1].substr(0, 1), 6));
  int clicks = 0;
  for (int i = 1; i <= 5; ++i) clicks += NonBlanks(lines[i]);
  EXPECT_EQ(s.log->tones.size(), static_cast<std::size_t>(clicks));
  ASSERT_FALSE(s.log->tones.empty());
  EXPECT_EQ(pc::TickAt(s.log->tones.front().start), 18);
  ExpectClicksInsideTheirTicks(*s.log);
}

// Ticks from the start to the end of the logo: the first second, lines 1 to
// 3 at a tick a character and 9 ticks each, the two seconds around the
// product title, and the logo's 56 ticks.
std::int64_t LogoEnd(const Program& p) {
  const auto& l = p.startup.PresentationLines;
  return 18 + static_cast<std::int64_t>(l[1].size() + l[2].size() + l[3].size()) + 3 * 9 + 36 + 56;
}

TEST(RunTitleSequence, AKeyBeforeLineOneEndsItAfterItsFirstCharacter) {
  // Queued before the sequence, or pressed during the first pause.
  for (const char* script : {"", "@0.5 key x"}) {
    SCOPED_TRACE(script);
    Sequence s(script);
    if (std::string(script).empty()) s.h.machine.keyboard.PushChar('x');
    RunTitleSequence(s.h.p);
    const std::string first = s.h.p.startup.PresentationLines[1].substr(0, 1);
    // The first character at tick 18, its poll at 19, cleared 9 ticks later.
    EXPECT_EQ(s.h.Ticks(), 18 + 1 + 9);
    EXPECT_EQ(RowOf(s.watch->At(27), 1), Padded(first, 6));
    for (const auto& [tick, seen] : s.watch->seen()) {
      EXPECT_EQ(seen.substr(80, 80 * 24 + 1), std::string(80 * 24, ' ') + "-") << tick;
    }
    EXPECT_TRUE(Blank(s.h.machine.video));
    EXPECT_EQ(s.h.p.startup.SkipTitle, 1);
    EXPECT_TRUE(s.h.machine.keyboard.empty());
    EXPECT_EQ(s.log->tones.size(), 1u);
  }
}

TEST(RunTitleSequence, AKeyAfterLineThreeIsTakenByTheFirstCharacterOfLineFour) {
  // During the pauses around the product title and during the logo.
  for (const char* script : {"@10 key x", "@11 key x", "@13 key x"}) {
    SCOPED_TRACE(script);
    Sequence s(script);
    RunTitleSequence(s.h.p);
    const auto& lines = s.h.p.startup.PresentationLines;
    const std::int64_t logo_end = LogoEnd(s.h.p);
    // The first character of line 4 and its pause, then 9 ticks, then clear.
    EXPECT_EQ(s.h.Ticks(), logo_end + 1 + 9);
    const std::string& last = s.watch->At(s.h.Ticks() - 1);
    EXPECT_EQ(RowOf(last, 7), Padded("Quillon!", 37));
    EXPECT_EQ(RowOf(last, 20), Padded(lines[4].substr(0, 1), 28));
    EXPECT_EQ(RowOf(last, 21), std::string(80, ' '));
    EXPECT_EQ(last.back(), 'F');  // the logo ran to its end
    EXPECT_TRUE(Blank(s.h.machine.video));
    EXPECT_TRUE(s.h.machine.keyboard.empty());
  }
}

TEST(RunTitleSequence, AKeyInTheLastPausesIsLeftQueued) {
  // In the 0.5-second pause after line 5 (ticks 341 to 350) and in the final
  // 2-second pause.
  for (const char* script : {"@18.9 key x", "@20 key x"}) {
    SCOPED_TRACE(script);
    Sequence s(script);
    RunTitleSequence(s.h.p);
    EXPECT_EQ(s.h.Ticks(), 386);
    EXPECT_EQ(s.h.p.startup.SkipTitle, 0);
    EXPECT_EQ(s.h.machine.keyboard.Pop(), "x");
  }
}

}  // namespace
}  // namespace quillon
