// The headless front end's scripts and screen dumps.
#include <gtest/gtest.h>

#include "frontends/headless/headless.hpp"
#include "frontends/headless/script.hpp"
#include "harness.hpp"

namespace quillon::headless {
namespace {

TEST(Script, ParsesKeysPointerAndTimes) {
  const auto ev = ParseScript(
      "# comment\n\nkey DOWN\n@1.5 key a\n+0.25 key code:13\nkey ALT+N\nkey F10\n"
      "cell 12 35\nclick 15 44 right\ntype 12\nsnapshot out.png\n");
  ASSERT_EQ(ev.size(), 12u);
  EXPECT_EQ(std::get<KeyAction>(ev[0].action).key, std::string("\0\x50", 2));
  EXPECT_EQ(ev[1].when, Event::When::kAt);
  EXPECT_EQ(ev[1].time, 1'500'000'000);
  EXPECT_EQ(ev[2].when, Event::When::kAfter);
  EXPECT_EQ(std::get<KeyAction>(ev[2].action).key, "\r");
  EXPECT_EQ(std::get<KeyAction>(ev[3].action).key, std::string("\0\x31", 2));
  EXPECT_EQ(std::get<KeyAction>(ev[4].action).key, std::string("\0\x44", 2));
  EXPECT_EQ(std::get<MoveAction>(ev[5].action).x, 34 * 8);
  EXPECT_EQ(std::get<MoveAction>(ev[5].action).y, 11 * 8);
  EXPECT_EQ(std::get<PressAction>(ev[7].action).mask, 2);
  EXPECT_EQ(std::get<ReleaseAction>(ev[8].action).mask, 2);
  EXPECT_EQ(std::get<KeyAction>(ev[10].action).key, "2");
  EXPECT_EQ(std::get<SnapshotAction>(ev[11].action).path, "out.png");
}

TEST(Script, BadLinesSayWhere) {
  for (const char* bad : {"key NOSUCH", "hop 1", "@x key a", "cell 1", "press thumb", "@1"}) {
    try {
      ParseScript(std::string("key a\n") + bad);
      ADD_FAILURE() << bad;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
  }
}

TEST(HeadlessFrontEnd, IdleEventsWaitForThePollAndTimedOnesForTheClock) {
  test::Harness h("key a\n@2 key b\n+1 key c");
  // A pause does not take an idle event.
  h.rt.Pause(1);
  EXPECT_TRUE(h.machine.keyboard.empty());
  EXPECT_EQ(h.rt.Inkey(), "");
  EXPECT_EQ(h.rt.Inkey(), "a");
  // A pause past a timed event queues it.
  h.rt.Pause(1.5);
  EXPECT_EQ(h.rt.Inkey(), "b");
  EXPECT_EQ(h.rt.Inkey(), "");
  EXPECT_EQ(h.rt.Inkey(), "c");
  EXPECT_GE(h.clock.Now(), 3'000'000'000);
  EXPECT_EQ(h.rt.Inkey(), "");
  EXPECT_THROW(h.rt.Inkey(), ScriptEnd);
}

TEST(HeadlessFrontEnd, ClickIsSeenByTheNextMouseRead) {
  test::Harness h("click 12 35");
  h.rt.Inkey();
  h.rt.Inkey();
  pc::Registers r;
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
  h.rt.Color(0, 15);
  h.rt.Print("Hi");
  const std::string text = ScreenText(h.machine.video);
  EXPECT_EQ(text.substr(0, text.find('\n')), "mode 0 cursor 1,5");
  EXPECT_NE(text.find("╔═Hi"), std::string::npos);
  EXPECT_NE(text.find("attributes:\n0F0F7070"), std::string::npos);
}

}  // namespace
}  // namespace quillon::headless
