// The headless front end's scripts and screen dumps.
#include <gtest/gtest.h>

#include <cstring>

#include "child.hpp"
#include "config/config.hpp"
#include "frontends/common/glyphs.hpp"
#include "frontends/headless/headless.hpp"
#include "frontends/headless/script.hpp"
#include "harness.hpp"
#include "menu/menu.hpp"
#include "pc/cp437.hpp"
#include "pc/font.hpp"
#include "screens/mouse_interface.hpp"

namespace quillon::headless {
namespace {

// Follows a scripted run through three stages: text becomes events, events become input, and the
// screen becomes text. ParseScript is called directly for the first stage, and bad lines must
// throw a ScriptError that carries the line number. For the second stage a Harness is built from a
// script, and its Inkey and Pause calls move the clock and release events until ScriptEnd reports
// that the script has run out. The order and number of those calls matter, because an empty poll
// is what lets an untimed event through. The last tests draw on a video and compare what
// ScreenText returns.
TEST(Script, ParsesKeysPointerAndTimes) {
  const auto ev = ParseScript(
      "# comment\n\nkey DOWN\n@1.5 key a\n+0.25 key code:13\nkey ALT+N\nkey F10\n"
      "cell 12 35\nclick 15 44 right\ntype 12\nsnapshot out.png\n");
  // Nine script lines make twelve events, as the comment and the blank line give none: five keys,
  // one move, three for the click (move, press, release), two for the typed characters and one
  // snapshot.
  ASSERT_EQ(ev.size(), 12u);
  EXPECT_EQ(std::get<KeyAction>(ev[0].action).key, std::string("\0\x50", 2));
  EXPECT_EQ(ev[1].when, Event::When::kAt);
  EXPECT_EQ(ev[1].time, 1'500'000'000);
  EXPECT_EQ(ev[2].when, Event::When::kAfter);
  EXPECT_EQ(std::get<KeyAction>(ev[2].action).key, "\r");
  EXPECT_EQ(std::get<KeyAction>(ev[3].action).key, std::string("\0\x31", 2));
  EXPECT_EQ(std::get<KeyAction>(ev[4].action).key, std::string("\0\x44", 2));
  // Cells count from 1 with the row first, while pointer positions count from 0 in steps of 8
  // units: row 12, column 35 gives x = 34 * 8 = 272 and y = 11 * 8 = 88.
  EXPECT_EQ(std::get<MoveAction>(ev[5].action).x, 34 * 8);
  EXPECT_EQ(std::get<MoveAction>(ev[5].action).y, 11 * 8);
  EXPECT_EQ(std::get<PressAction>(ev[7].action).mask, 2);
  EXPECT_EQ(std::get<ReleaseAction>(ev[8].action).mask, 2);
  EXPECT_EQ(std::get<KeyAction>(ev[10].action).key, "2");
  EXPECT_EQ(std::get<SnapshotAction>(ev[11].action).path, "out.png");
}

TEST(Script, KeyNamesGiveThePcKeys) {
  // An extended key is two bytes, a NUL and then the scan code. Starting from a one-character
  // string keeps that NUL, where a plain C literal would end at it.
  const std::string ext = std::string(1, '\0');
  const std::pair<const char*, std::string> known[] = {
      {"ENTER", "\r"},
      {"return", "\r"},
      {"Esc", "\x1b"},
      {"TAB", "\t"},
      {"SPACE", " "},
      {"BACKSPACE", "\b"},
      {"UP", ext + '\x48'},
      {"DOWN", ext + '\x50'},
      {"LEFT", ext + '\x4B'},
      {"RIGHT", ext + '\x4D'},
      {"HOME", ext + '\x47'},
      {"END", ext + '\x4F'},
      {"PGUP", ext + '\x49'},
      {"pgdn", ext + '\x51'},
      {"INS", ext + '\x52'},
      {"DEL", ext + '\x53'},
      {"F1", ext + '\x3B'},
      {"f10", ext + '\x44'},
      {"F05", ext + '\x3F'},
      {"alt+x", ext + '\x2D'},
      {"q", "q"},
      {"#", "#"},
      {"code:0", ext},
      {"CODE:255", "\xFF"},
      {"ext:133", ext + '\x85'},
  };
  for (const auto& [name, key] : known) {
    const auto ev = ParseScript(std::string("key ") + name);
    ASSERT_EQ(ev.size(), 1u) << name;
    EXPECT_EQ(std::get<KeyAction>(ev[0].action).key, key) << name;
  }
  for (const char* unknown :
       {"F0", "F11", "F12", "ALT+1", "ALT+", "ALT+XY", "code:256", "ext:", "ext:x", "SHIFT+TAB"}) {
    EXPECT_THROW(ParseScript(std::string("key ") + unknown), ScriptError) << unknown;
  }
}

TEST(Script, BadLinesSayWhere) {
  // Several numbers sit just outside a range: rows 0 and 26, column 81, pointer unit 32768 and
  // 1000001 seconds.
  for (const char* bad : {"key NOSUCH", "hop 1", "@x key a", "cell 1", "press thumb", "@1",
                          "cell 999999999 999999999", "click 999999999 1", "cell 0 1", "cell 26 1",
                          "click 1 81", "move 32768 0", "move 0 9999999999", "+1000001 key a"}) {
    try {
      ParseScript(std::string("key a\n") + bad);
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }
}

TEST(Script, TimesAreDecimalDigitsWithAnOptionalFraction) {
  // Digits past the ninth are rounded, not cut off: 1.5 ns becomes 2 and 1.4999 ns becomes 1. One
  // million seconds is still accepted.
  const std::pair<const char*, pc::Nanos> good[] = {
      {"@0", 0},
      {"@007", 7'000'000'000},
      {"+1.5", 1'500'000'000},
      {"@0.000000001", 1},
      {"@0.0000000015", 2},  // to the nearest nanosecond
      {"@0.0000000014999", 1},
      {"@1000000", 1'000'000 * pc::kNanosPerSecond},
      {"+1000000.000000000", 1'000'000 * pc::kNanosPerSecond},
      {"@123.456789012", 123'456'789'012},
  };
  for (const auto& [word, t] : good) {
    const auto ev = ParseScript(std::string(word) + " key a");
    ASSERT_EQ(ev.size(), 1u) << word;
    EXPECT_EQ(ev[0].time, t) << word;
  }
  // @1000000.0000000005 is half a nanosecond over the limit and still refused. Hex, exponents, inf
  // and nan are forms that a general parser such as strtod would take, and the last entry is a
  // digit outside ASCII.
  for (const char* bad : {"@0x10", "@0x1p3", "+0X10", "@1e2", "@1E2", "@.5", "@5.", "@-1", "@+1",
                          "@1.2.3", "@ 1", "@inf", "@nan", "@1,5", "@1000000.000000001",
                          "@1000000.0000000005", "@99999999999999999999", "@1_0", "@١"}) {
    try {
      ParseScript(std::string("key a\n") + bad + " key b");
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), 2) << bad;
      EXPECT_NE(std::string(e.what()).find("bad time"), std::string::npos) << e.what();
    }
  }
}

TEST(Script, EveryEventTakesExactlyItsWords) {
  for (const char* good : {"key 4", "move 1 2", "cell 25 80", "press left", "release middle",
                           "click 1 1", "click 1 1 right", "snapshot a", "type", "type a b c"}) {
    EXPECT_NO_THROW(ParseScript(good)) << good;
  }
  // Coordinates are plain digits: a sign, a hex prefix or a fraction is refused even where the
  // value itself would be in range, as in move +1 2.
  for (const char* bad :
       {"key", "key 4 5", "move 1", "move 1 2 3", "cell 25 80 extra", "press", "press left right",
        "release", "release left 1", "click 1", "click 1 1 left x", "snapshot", "snapshot a b",
        "move +1 2", "move 1 -0", "cell 0x1 1", "move 1.0 2"}) {
    try {
      ParseScript(std::string("# first\n") + bad);
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), 2) << bad;
      EXPECT_EQ(std::string(e.what()), "line 2: " + e.message()) << bad;
    }
  }
}

TEST(Script, AFileNamesItselfAndTheLineAsCompilersDo) {
  test::ScratchDir dir;
  dir.Write("bad.script", "key a\r\n\r\nmove 1 2 3\r\n");
  const std::string path = (dir.path() / "bad.script").string();
  try {
    LoadScript(path);
    ADD_FAILURE() << "read";
  } catch (const ScriptError& e) {
    EXPECT_EQ(std::string(e.what()), path + ":3: move takes X and Y");
  }
}

TEST(HeadlessFrontEnd, IdleEventsWaitForThePollAndTimedOnesForTheClock) {
  test::Harness h("key a\n@2 key b\n+1 key c");
  // A pause does not take an idle event.
  h.rt.Pause(1);
  EXPECT_TRUE(h.machine.keyboard.empty());
  // The first poll finds nothing, which shows the program waiting and queues a for the next poll.
  EXPECT_EQ(h.rt.Inkey(), "");
  EXPECT_EQ(h.rt.Inkey(), "a");
  // A pause past a timed event queues it.
  h.rt.Pause(1.5);
  EXPECT_EQ(h.rt.Inkey(), "b");
  EXPECT_EQ(h.rt.Inkey(), "");
  // The two pauses brought the clock to about 2.5 s and c is due at 3 s, so the empty poll before
  // this one has to carry the clock forward.
  EXPECT_EQ(h.rt.Inkey(), "c");
  EXPECT_GE(h.clock.Now(), 3'000'000'000);
  EXPECT_EQ(h.rt.Inkey(), "");
  EXPECT_THROW(h.rt.Inkey(), ScriptEnd);
}

TEST(HeadlessFrontEnd, RelativeTimesStopAtTheLatestTimeInsteadOfOverflowing) {
  std::string script;
  // Ten thousand steps of 1000000 s come to 10^19 ns, more than the 9.22 * 10^18 that a signed
  // 64-bit integer holds. A wrapped sum would show below as a clock that runs backwards.
  for (int i = 0; i < 10000; ++i) script += "+1000000 key UP\n";
  test::Harness h(script);
  pc::Nanos last = 0;
  try {
    for (;;) {
      h.rt.Inkey();
      ASSERT_GE(h.clock.Now(), last);
      last = h.clock.Now();
    }
  } catch (const ScriptEnd&) {
  }
  EXPECT_EQ(h.clock.Now(), HeadlessFrontEnd::kLatest);
}

// A button held in the menu or the number prompt: each pass reads the
// button and pauses 0.3 s (5 ticks), and with nothing new the passes are
// the program's wait for input. The prompt runs in a child, so that a loop
// that never counts as a wait fails at the deadline instead of hanging.
TEST(HeadlessFrontEnd, APassWithAButtonHeldIsAWaitForInput) {
  // One run and its expected end. The key is compared only when ran_out is false, since a script
  // that runs out leaves the prompt unanswered.
  struct Case {
    const char* name;
    bool chooser;  // the number prompt, else the menu
    const char* script;
    bool ran_out;
    const char* key;     // what the prompt ended with, when it did
    int buttons;         // down at the end
    std::int64_t ticks;  // on the program's clock at the end
  };
  // The buttons are a mask: left 1, right 2, middle 4, so left and right together are 3. Ticks
  // come in fives, one pass each. In the timed case the release is due at 1 s, about 18.2 ticks,
  // and 20 is the first multiple of 5 past that.
  const Case cases[] = {
      {"press and release", false, "press left\nrelease left", true, "", 0, 10},
      {"held to the end", false, "press left", true, "", 1, 5},
      {"right held, ESC each pass", false, "press right", true, "", 2, 5},
      {"middle held", false, "press middle", true, "", 4, 5},
      {"both held", false, "press left\npress right", true, "", 3, 15},
      {"a key while held", false, "press left\nkey 5", false, "5", 1, 15},
      {"timed release, then a key", false, "press left\n@1 release left\nkey ENTER", false, "\r", 0,
       20},
      {"prompt, held", true, "press left", true, "", 1, 5},
      {"prompt, a key while held", true, "press left\nkey 2", false, "2", 1, 15},
      {"prompt, released", true, "press left\nrelease left\nkey 3", false, "3", 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ExitStatus end = test::RunInChild(
        [&c] {
          test::Harness h(c.script);
          test::InitStartupState(h.p);
          MouseSetup(h.p);
          h.p.choice.ChoiceRow = 15;
          h.p.choice.ChoiceColumn = 32;
          h.p.menu.MenuSelection = 1;
          const bool ran_out = h.RunUntilIdle([&] {
            if (c.chooser) {
              ChooseNumber(h.p);
            } else {
              MenuNavigate(h.p);
            }
          });
          const bool ok = ran_out == c.ran_out && (ran_out || h.p.keys.KeyString == c.key) &&
                          h.machine.mouse.buttons_down() == c.buttons && h.Ticks() == c.ticks;
          // The details go to stderr and the verdict into the exit status, because a failed check
          // inside a child process would not be counted by the parent.
          if (!ok)
            std::fprintf(stderr, "ran out %d, key \"%s\", buttons %d, tick %lld\n", ran_out,
                         h.p.keys.KeyString.c_str(), h.machine.mouse.buttons_down(),
                         static_cast<long long>(h.Ticks()));
          return ok ? 0 : 1;
        },
        std::chrono::seconds(30));
    EXPECT_FALSE(end.timed_out) << "the prompt never took the script's end";
    EXPECT_EQ(end.Status(), 0) << end.Describe();
  }
}

TEST(Script, FilesAreReadUpTo16Megabytes) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  // The two-byte prefix, the run of x and the newline add up to exactly 16777216 bytes.
  const std::string comment = "# " + std::string(16 * 1024 * 1024 - 3, 'x') + "\n";
  dir.Write("ok.script", comment);
  EXPECT_TRUE(LoadScript((dir.path() / "ok.script").string()).empty());
  // One byte more. The added # is only an empty comment, so nothing but the size can be the reason
  // for refusing it.
  dir.Write("big.script", comment + "#");
  try {
    LoadScript((dir.path() / "big.script").string());
    ADD_FAILURE() << "a script past 16 MB was read";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 16 MB"), std::string::npos) << e.what();
  }
}

TEST(HeadlessFrontEnd, ClickIsSeenByTheNextMouseRead) {
  test::Harness h("click 12 35");
  // Two polls let the click through. Its release is held back until the button has been read once,
  // or a program that looks at the mouse between keys would miss the click.
  h.rt.Inkey();
  h.rt.Inkey();
  pc::Registers r;
  // Function 3 of interrupt 33h returns the buttons in bx and the position in cx and dx. The
  // second call reuses r, so ax must still be 3 by then.
  r.ax = 3;
  h.machine.interrupts.Call(0x33, r);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 34 * 8);
  EXPECT_EQ(r.dx, 11 * 8);
  h.machine.interrupts.Call(0x33, r);
  EXPECT_EQ(r.bx, 0);  // released
}

TEST(ScreenText, ShowsCharactersAndAttributes) {
  test::Harness h;
  h.rt.Screen(0);
  h.rt.Color(15, 0);
  h.rt.Cls();
  h.rt.Locate(1, 1);
  h.rt.Print("\xC9\xCD");
  // Background 15 keeps only its low three bits, so the attribute is 0x70, black on light grey,
  // and not 0xF0.
  h.rt.Color(0, 15);
  h.rt.Print("Hi");
  const std::string text = ScreenText(h.machine.video);
  EXPECT_EQ(text.substr(0, text.find('\n')), "mode 0 cursor 1,5");
  EXPECT_NE(text.find("╔═Hi"), std::string::npos);
  EXPECT_NE(text.find("attributes:\n0F0F7070"), std::string::npos);
}

TEST(ScreenText, GraphicsCellsReadAsTheFontCharacterWithTheirGlyph) {
  const auto& font = pc::Font8x8();
  pc::Video video;
  video.SetMode(2);
  // Row 4 of the text, after the header: cell (3, 0) is its first character.
  const auto cell_text = [&video] {
    const std::string text = ScreenText(video);
    std::size_t line = 0;
    // Each step lands just after a newline, so four of them skip the header and rows 0 to 2.
    for (int i = 0; i < 4; ++i) line = text.find('\n', line) + 1;
    const std::size_t end = text.find('\n', line);
    // The first UTF-8 sequence of the row.
    std::size_t n = 1;
    while (line + n < end && (static_cast<unsigned char>(text[line + n]) & 0xC0) == 0x80) ++n;
    return text.substr(line, n);
  };
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    video.DrawGlyph(3, 0, static_cast<std::uint8_t>(code));
    const std::optional<char32_t> ch = frontends::GlyphCharacter(video.CellRows(3, 0));
    ASSERT_TRUE(ch.has_value());
    EXPECT_EQ(cell_text(), pc::Utf8(*ch));
    // The character shown has the same glyph, whichever of several codes it is.
    const int back = *ch == U' ' ? 32 : pc::UnicodeToCp437(*ch);
    ASSERT_GE(back, 0);
    // Glyphs are compared and not codes: code 0 draws blank and reads back as a space, so back is
    // 32 there and not 0.
    EXPECT_EQ(std::memcmp(&font[static_cast<std::size_t>(back) * 8],
                          &font[static_cast<std::size_t>(code) * 8], 8),
              0);
  }
  video.DrawGlyph(3, 0, 'A');
  EXPECT_EQ(cell_text(), "A");
  video.DrawGlyph(3, 0, 0);
  EXPECT_EQ(cell_text(), " ");
  video.SetPixel(3, 3 * 8 + 2, true);  // a speck that is no glyph
  EXPECT_EQ(cell_text(), "?");
}

}  // namespace
}  // namespace quillon::headless
