// The run-time services on the virtual clock.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "pc/error.hpp"
#include "pc/speaker.hpp"
#include "services/text.hpp"

namespace quillon {
namespace {

using test::Harness;

// Checks the run-time services one by one: number text, pauses, music, keyboard, screen,
// interrupts and program control. The conversions and the music parser are called directly; the
// rest go through a new Harness, whose virtual clock makes elapsed time exact. Refused arguments
// arrive as a RuntimeError, with number 5 for an illegal value and 6 for overflow.
TEST(NumberText, PrintFormHasSignPositionAndTrailingBlank) {
  EXPECT_EQ(NumberText(6), " 6 ");
  EXPECT_EQ(NumberText(53), " 53 ");
  EXPECT_EQ(NumberText(-1), "-1 ");
  EXPECT_EQ(NumberText(0), " 0 ");
  EXPECT_EQ(NumberText(-32768), "-32768 ");
}

// Leading blanks, tabs and line feeds are skipped, and reading stops at the first character that
// cannot belong to the number. An exponent letter is such a character, so 1e3 gives 1, and a sign
// parted from its digits gives 0.
TEST(TextServices, ValReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1", 1},   {" 1 ", 1},       {"1.0", 1},     {"+1", 1},    {"abc", 0},
               {"", 0},    {"\t\n 42x", 42}, {"-3.5", -3.5}, {"12,5", 12}, {"1e3", 1},
               {"- 4", 0}, {".5", 0.5},      {"7 8", 7},     {"0E999", 0}, {"-0e99999", 0},
               {"1E1", 1}, {"1D1", 1},       {"2.5d-1", 2.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Val(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextServices, CIntRoundsHalvesToEvenAndOverflowsOutside16Bits) {
  EXPECT_EQ(CInt(0.5), 0);
  EXPECT_EQ(CInt(1.5), 2);
  EXPECT_EQ(CInt(2.5), 2);
  EXPECT_EQ(CInt(-2.5), -2);
  EXPECT_EQ(CInt(32767.4), 32767);
  EXPECT_EQ(CInt(-32768), -32768);
  // Rounding comes before the range check: 32767.5 is a tie that goes to the even 32768 and
  // overflows, while 32767.4 still fits.
  for (double v : {32767.5, 32768.0, -32768.6, 1e30}) {
    try {
      CInt(v);
      ADD_FAILURE() << v;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), 6);
    }
  }
}

TEST(TextServices, UpperCoversAsciiAndTheCodePageLetters) {
  EXPECT_EQ(Upper("hd"), "HD");
  EXPECT_EQ(Upper("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  EXPECT_EQ(Upper("1-z!"), "1-Z!");
}

TEST(Pause, CountsTicksRoundedToTheNearest) {
  // At about 18.2 ticks a second, 0.3 s is 5.46 ticks and becomes 5, while 0.75 s is 13.65 and
  // becomes 14.
  struct Case {
    double seconds;
    std::int64_t ticks;
  } cases[] = {{0.04, 1},  {0.06, 1}, {0.3, 5}, {0.4, 7}, {0.5, 9},
               {0.75, 14}, {1, 18},   {2, 36},  {0, 0}};
  for (const Case& c : cases) {
    Harness h;
    // Start part-way into a tick: the first tick is short.
    h.clock.SleepUntil(pc::TickStart(3) + 20'000'000);
    const std::int64_t before = h.Ticks();
    const pc::Nanos t0 = h.clock.Now();
    h.rt.Pause(c.seconds);
    EXPECT_EQ(h.Ticks() - before, c.ticks) << c.seconds;
    if (c.ticks > 0) {
      EXPECT_EQ(h.clock.Now(), pc::TickStart(before + c.ticks));
      // The wait ends on a tick boundary and began inside a tick, so it is shorter than its count
      // of full ticks: 5 ticks begun 20 ms late last about 255 ms, not 275.
      EXPECT_LT(h.clock.Now() - t0,
                static_cast<pc::Nanos>(c.ticks * 1e9 / pc::kTicksPerSecond) + 1);
    }
  }
}

TEST(Pause, RejectsSecondsOutsideTheRange) {
  Harness h;
  for (double s : {-0.1, 86400.5}) {
    try {
      h.rt.Pause(s);
      ADD_FAILURE() << s;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), 5);
    }
  }
}

TEST(Music, ClickIsOneShortHighNote) {
  const auto notes = pc::ParseMusic("t240l64n84");
  ASSERT_EQ(notes.size(), 1u);
  // Tempo 240 makes a quarter note 0.25 s, and a 64th is a sixteenth of that, 15.625 ms. The note
  // sounds for seven eighths of it, 13.67 ms.
  EXPECT_EQ(notes[0].length(), 15'625'000);
  EXPECT_NEAR(notes[0].sounding / 1e6, 13.67, 0.01);
  // The pitch is what a whole timer divisor can give: 1193180 / 150 is 7954.5 Hz, a little above
  // the tempered 7902 Hz.
  EXPECT_NEAR(notes[0].frequency_hz, 7954.5, 1.0);
  EXPECT_EQ(pc::ParseMusic("T120L4N0")[0].sounding, 0);  // a rest
  EXPECT_NEAR(pc::ParseMusic("n34")[0].frequency_hz, 440, 0.5);
}

TEST(Music, AnythingOutsideTheCommandsIsIllegal) {
  // The numbers lie just outside the limits: tempo 32 to 255, length 1 to 64, note up to 84. A
  // missing number or a trailing blank is refused too.
  for (const char* s : {"x", "t31", "t256", "l0", "l65", "n85", "t", "n84 ", "o4", "mn"}) {
    try {
      pc::ParseMusic(s);
      ADD_FAILURE() << s;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), 5) << s;
    }
  }
}

TEST(Play, ReturnsWhenTheNoteHasPassedOnTheClock) {
  Harness h;
  struct Sink : pc::SpeakerSink {
    std::vector<double> tones;
    void Tone(double hz, pc::Nanos, pc::Nanos) override { tones.push_back(hz); }
  } sink;
  h.machine.SetSpeaker(&sink);
  h.rt.Play("t240l64n84n0");
  // The rest takes as long as the note, so Play returns after two lengths.
  EXPECT_EQ(h.clock.Now(), 2 * 15'625'000);
  ASSERT_EQ(sink.tones.size(), 1u);  // the rest sounds nothing
}

TEST(Keyboard, PollTakesOneKeyAndInputSplitsExtendedKeys) {
  Harness h;
  h.machine.keyboard.PushExtended(80);
  h.machine.keyboard.PushChar('a');
  // The length 2 is needed because the text starts with a zero byte, which would otherwise end it
  // at once.
  EXPECT_EQ(h.rt.Inkey(), std::string("\0\x50", 2));
  EXPECT_EQ(h.rt.Inkey(), "a");
  EXPECT_EQ(h.rt.Inkey(), "");

  h.machine.keyboard.PushExtended(72);
  EXPECT_EQ(h.rt.InputKeys(1), std::string(1, '\0'));
  EXPECT_EQ(h.rt.Inkey(), "H");  // the scan code is left for the next read
}

TEST(Keyboard, RepeatedEmptyPollsWaitForTheNextTickOnly) {
  Harness h("@5 key a");
  EXPECT_EQ(h.rt.Inkey(), "");  // the first empty poll returns at once
  EXPECT_EQ(h.clock.Now(), 0);
  // The second lets the front end wait; the headless one jumps to the key.
  EXPECT_EQ(h.rt.Inkey(), "a");
  EXPECT_EQ(h.clock.Now(), 5'000'000'000);
}

TEST(Screen, PositionsOutsideTheScreenAreIllegal) {
  Harness h;
  h.rt.Screen(0);
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      h.rt.Locate(r, c);
      ADD_FAILURE() << r << "," << c;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), 5);
    }
  }
  EXPECT_THROW(h.rt.Screen(1), RuntimeError);
}

TEST(Screen, OnlyTheLowThreeBitsOfTheBackgroundCount) {
  Harness h;
  h.rt.Screen(0);
  // Background 15 keeps only its low three bits, 7, which gives 0x70 with foreground 0.
  h.rt.Color(0, 15);
  h.rt.Locate(10, 35);
  h.rt.Print("X");
  EXPECT_EQ(h.Attr(10, 35), 0x70);
  h.rt.Color(15, 0);
  h.rt.Print("Y");
  EXPECT_EQ(h.Attr(10, 36), 0x0F);
  EXPECT_EQ(h.machine.video.cursor_col(), 36);  // column 37, from 0
}

TEST(Screen, PrintInTheLastColumnDoesNotScroll) {
  Harness h;
  h.rt.Screen(0);
  h.rt.Locate(25, 80);
  h.rt.Print("Z");
  EXPECT_EQ(h.Text(25, 80, 1), "Z");
  EXPECT_EQ(h.Text(24, 1, 1), " ");
  h.rt.Locate(1, 1);
  h.rt.PrintLine("top");
  EXPECT_EQ(h.machine.video.cursor_row(), 1);
  EXPECT_EQ(h.Text(1, 1, 3), "top");
}

TEST(SoftwareInterrupt, NullVectorLeavesTheBlockAsItWas) {
  Harness h("", "", /*mouse=*/false);
  RegisterBlock b;
  for (int i = 1; i <= 9; ++i) b.Set(i, static_cast<std::int16_t>(i * 111));
  h.rt.Interrupt(0x33, b);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(b.Get(i), i * 111);
  EXPECT_THROW(b.Set(0, 1), RuntimeError);
  EXPECT_THROW(b.Get(10), RuntimeError);
}

TEST(SoftwareInterrupt, DosGivesTheMouseVector) {
  for (bool mouse : {false, true}) {
    Harness h("", "", mouse);
    RegisterBlock b;
    // DOS function 35h asks for the vector of interrupt 33h and answers in ES:BX, read here from
    // entries 9 and 2.
    b.Set(1, 0x3533);
    h.rt.Interrupt(0x21, b);
    EXPECT_EQ(b.Get(9) != 0 && b.Get(2) != 0, mouse);
  }
}

TEST(ProgramControl, CallByNumberCallsOnlyInsideTheList) {
  Harness h;
  int called = 0;
  for (int n : {-1, 0, 1, 2, 3, 4}) {
    h.rt.CallByNumber(n, {[&] { called += 1; }, [&] { called += 10; }, [&] { called += 100; }});
  }
  // The sum 1 + 10 + 100 shows that 1 to 3 each ran their own entry once and that -1, 0 and 4 ran
  // nothing.
  EXPECT_EQ(called, 111);
}

TEST(ProgramControl, CommandTailLosesOnlyLeadingBlanks) {
  Harness h("", "  hd ");
  EXPECT_EQ(h.rt.CommandTail(), "hd ");
  EXPECT_THROW(h.rt.Resume(), RuntimeError);
  h.rt.EnterErrorState();
  EXPECT_NO_THROW(h.rt.Resume());
}

}  // namespace
}  // namespace quillon
