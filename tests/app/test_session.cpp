// The session: the front end chosen by name from one table, the mouse
// driver decided once, and how a run ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "app/frontend_table.hpp"
#include "app/session.hpp"
#include "frontends/headless/headless.hpp"
#include "harness.hpp"
#include "scoped_env.hpp"

namespace quillon {
namespace {

// An empty display names no front end and leaves the choice to the session.
SessionOptions Options(std::string display, bool mouse = true, std::string tail = "") {
  SessionOptions o;
  o.display = std::move(display);
  o.mouse = mouse;
  o.command_tail = std::move(tail);
  return o;
}

TEST(FrontEndTable, NamesTheCommandLineChoicesAndFindsEachKind) {
  EXPECT_EQ(FrontEndChoices(), (std::vector<std::string>{"window", "terminal", "headless"}));
  // Compares addresses, so the lookup must return the table's own entry, and FrontEndKinds must
  // give the same table on every call.
  for (const FrontEndKind& kind : FrontEndKinds()) EXPECT_EQ(FindFrontEnd(kind.name), &kind);
  EXPECT_EQ(FindFrontEnd("bogus"), nullptr);
  // This kind is found by name although the choices above leave it out.
  ASSERT_NE(FindFrontEnd("none"), nullptr);
  EXPECT_FALSE(FindFrontEnd("none")->on_command_line);
}

TEST(Session, RefusesAnUnknownNameAndAWindowWithoutDisplay) {
  EXPECT_THROW(Session(Options("bogus"), FrontEndKinds()), SessionError);
  // Both variables stay unset to the end of the test, so the fallback session below sees no
  // display either.
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  try {
    Session s(Options("window"), FrontEndKinds());
    ADD_FAILURE() << "a window without a display";
  } catch (const SessionError& e) {
    EXPECT_NE(std::string(e.what()).find("no display"), std::string::npos) << e.what();
  }
  // With no display and no name, the terminal is the choice.
  Session fallback(Options(""), FrontEndKinds());
  EXPECT_STREQ(fallback.kind().name, "terminal");
}

TEST(Session, InstallsTheMouseDriverOnlyWhereThereIsAPointer) {
  struct Case {
    const char* display;
    bool mouse;
    bool installed;
  };
  // The driver needs both a pointer and the option: headless has it with the mouse on and not with
  // it off, and "none" goes without even when the mouse is on.
  for (const Case c :
       {Case{"headless", true, true}, Case{"headless", false, false}, Case{"none", true, false}}) {
    Session s(Options(c.display, c.mouse), FrontEndKinds());
    EXPECT_EQ(s.machine().mouse.installed(), c.installed) << c.display << " " << c.mouse;
    EXPECT_EQ(s.virtual_clock() != nullptr, std::string(c.display) == "headless");
  }
}

TEST(Session, RunsTheProgramToItsExitStatus) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  dir.Write("DISK.INF", "QUILLON\r\nline\r\n 1 \r\n 0 \r\n");
  // "HD" reads the configuration and ends.
  Session hd(Options("none", true, "hd"), FrontEndKinds());
  EXPECT_EQ(hd.Run(), 0);
  // The 1 in DISK.INF comes back as MonitorCode; the menu below shows it as EGA/VGA.
  EXPECT_EQ(hd.program().config.MonitorCode, 1);
  // A script that is used up while the menu waits ends with status 3.
  SessionOptions o = Options("headless");
  o.snapshots = {(dir.path() / "last.txt").string()};
  Session menu(std::move(o), FrontEndKinds());
  EXPECT_EQ(menu.Run(), headless::kScriptEndStatus);
  EXPECT_NE(dir.Read("last.txt").find("Monitor: EGA/VGA"), std::string::npos);
}

// A front end whose first wait for input runs out of memory, and whose
// second ends the run.
class OutOfMemoryOnce final : public pc::FrontEnd {
 public:
  explicit OutOfMemoryOnce(pc::VirtualClock& clock) : clock_(clock) {}
  void Pump(pc::Machine&) override {}
  void Wait(pc::Machine&, pc::Nanos deadline, bool for_input) override {
    // Virtual time moves only when someone moves it, so even a wait that is about to throw first
    // goes to its deadline.
    clock_.SleepUntil(deadline);
    // Only waits for input are counted, since for_input is tested before the increment. The first
    // finds 0 and throws bad_alloc; the second finds 1 and falls through to the BreakRequest.
    if (for_input && waits_++ == 0) throw std::bad_alloc();
    if (for_input) throw pc::BreakRequest{headless::kScriptEndStatus};
  }

 private:
  pc::VirtualClock& clock_;
  int waits_ = 0;
};

TEST(Session, OutOfMemoryIsError7OnTheErrorScreen) {
  test::ScratchDir dir{test::ScratchDir::Enter::kYes};
  dir.Write("DISK.INF", "QUILLON\r\nline\r\n 1 \r\n 0 \r\n");
  // This kind goes straight to the session and is not in the table. Its virtual time source
  // matters because create dereferences the clock pointer.
  const FrontEndKind kind{.name = "out-of-memory",
                          .can_run = CanAlwaysRun,
                          .create = [](pc::Machine&, pc::VirtualClock* clock,
                                       const SessionOptions&) -> std::unique_ptr<pc::FrontEnd> {
                            return std::make_unique<OutOfMemoryOnce>(*clock);
                          },
                          .time = TimeSource::kVirtual};
  Session s(Options(""), kind);
  // This status comes from the second wait for input, so the run must have survived the bad_alloc
  // and asked for input again, with the error screen still up.
  EXPECT_EQ(s.Run(), headless::kScriptEndStatus);
  const std::string screen = headless::ScreenText(s.machine().video);
  EXPECT_NE(screen.find("Error Number:  7 "), std::string::npos) << screen;
  EXPECT_EQ(s.program().ErrorCode, 7);
}

}  // namespace
}  // namespace quillon
