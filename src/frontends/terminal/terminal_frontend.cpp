#include "frontends/terminal/terminal_frontend.hpp"

#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "frontends/common/host_messages.hpp"
#include "frontends/terminal/curses_api.hpp"
#include "frontends/terminal/terminal_modes.hpp"
#include "frontends/terminal/text_graphics.hpp"
#include "pc/exit_status.hpp"

namespace quillon::terminal {

namespace {

constexpr int kBreakStatus = pc::exit_status::Signal(SIGINT);
constexpr int kHangupStatus = pc::exit_status::Signal(SIGHUP);
constexpr int kNoTerminalStatus = pc::exit_status::kUsage;
constexpr auto kFrame = std::chrono::milliseconds(16);
// How long the terminal's answers to what it can show are awaited. A run
// that opens in graphics mode opens with the title, whose first second is a
// pause before anything is drawn: the answers are awaited through it, up to
// this much of the run, so that a slow link still gets the true pixels and
// nothing on the program's clock moves. Otherwise (and at the least) the
// wait is short, as any local terminal answers at once.
constexpr pc::Nanos kAnswersAwaitedUntil = 900'000'000;
constexpr int kShortAnswerWaitMs = 200;

int AnswerWaitMs(pc::Nanos run_time, bool graphics_first) {
  if (!graphics_first) return kShortAnswerWaitMs;
  return std::max(kShortAnswerWaitMs, pc::WaitMillis(kAnswersAwaitedUntil - run_time));
}

// Sets the character type for ncursesw and tells whether the output is
// 7-bit only. ncursesw shows code page 437 as Unicode only in a UTF-8
// locale (C.UTF-8 is taken when UTF-8 is asked for in another locale); for
// 7-bit output it must not be in one, or it would draw lines as Unicode.
// user_single_byte: the user's own locale has single-byte characters.
bool UseLocaleFor(Charset charset, bool& user_single_byte) {
  std::setlocale(LC_CTYPE, "");
  user_single_byte = MB_CUR_MAX == 1;
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const bool ascii = charset == Charset::kAscii || (charset == Charset::kLocale && !utf8);
  if (!ascii && !utf8) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (ascii && utf8) std::setlocale(LC_CTYPE, "C");
  return ascii;
}

// gpm, the console's mouse server, listens on its control socket.
bool GpmRuns() {
  return access("/dev/gpmctl", F_OK) == 0;
}

// Why the terminal cannot be drawn on, or "" when it can.
std::string Unusable(const std::string& term, const TerminfoFacts& facts) {
  if (term.empty()) return "TERM is not set";
  if (!facts.known) return "the terminal type \"" + term + "\" (TERM) is not known here";
  if (!facts.addressing) return "the terminal type \"" + term + "\" (TERM) cannot place the cursor";
  return {};
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(TerminalConfig config)
    : config_(std::move(config)), session_(config_.in_fd, config_.out_fd) {
  if (config_.term.empty()) {
    const char* t = std::getenv("TERM");
    config_.term = t ? t : "";
  }
  facts_ = QueryTerminfo(config_.term, config_.out_fd);
}

TerminalFrontEnd::~TerminalFrontEnd() {
  Release();
}

void TerminalFrontEnd::Start(pc::Machine& m) {
  // Mouse reports only where a driver takes them (not with --no-mouse).
  const bool mouse_used = facts_.mouse && m.mouse.installed();
  started_ = true;
  if (const std::string why = Unusable(config_.term, facts_); !why.empty()) {
    // Nothing has gone to the terminal yet, and nothing will.
    frontends::HostMessage("cannot use the terminal: " + why +
                           "; set TERM to the terminal's type, or use --display=headless");
    throw pc::BreakRequest{kNoTerminalStatus};
  }
  bool user_single_byte = false;
  const bool ascii = UseLocaleFor(config_.charset, user_single_byte);
  session_.Open(config_.term);
  GraphicsStyle style = GraphicsStyle::kBraille;
  if (config_.term.rfind("linux", 0) == 0) style = GraphicsStyle::kBlocks;
  if (ascii) style = GraphicsStyle::kShading;
  cells_.Start(ascii, style, config_.term,
               [this](const std::string& bytes) { session_.WriteRaw(bytes); });
  // A terminal that still sends Alt as a high-bit byte gives a character of
  // the locale's own set in a single-byte locale. (Where 7-bit output is
  // asked for in a UTF-8 locale, a high-bit byte is part of a character.)
  input_.Start(MB_CUR_MAX == 1, user_single_byte);
  // Text alone for a screen reader: no images, so nothing to ask.
  if (config_.accessible) config_.graphics = GraphicsChoice::kBraille;
  cells_.set_text_only(config_.accessible);
  GraphicsSetup graphics =
      SetUpGraphics(config_.graphics, config_.term, config_.in_fd, config_.out_fd, style,
                    AnswerWaitMs(m.clock().Now(), m.video.graphics()));
  if (graphics.answers_late) {
    frontends::HostMessage(
        "the terminal did not answer in time what it can show, so graphics were drawn in "
        "characters");
  }
  style = graphics.style;
  pixels_ = std::move(graphics.pixels);
  if (ascii && !pixels_) style = GraphicsStyle::kShading;  // 7-bit text only
  cells_.set_style(style);
  input_.TypedAhead(std::move(graphics.typed), graphics.answers_late);

  // The Linux console with gpm: the mouse through ncurses, which takes it
  // from gpm; elsewhere the terminal's own reports.
  const MouseWay mouse = !mouse_used                                        ? MouseWay::kNone
                         : config_.term.rfind("linux", 0) == 0 && GpmRuns() ? MouseWay::kCurses
                                                                            : MouseWay::kReports;
  ListenForMouse(mouse);
  session_.Take(ModeBytesFor(mouse, facts_.meta_mode, CapabilitiesOfTerminal()));
  FollowSize();
}

void TerminalFrontEnd::Pump(pc::Machine& m) {
  Step(m, false);
}

void TerminalFrontEnd::Step(pc::Machine& m, bool present_now) {
  if (!started_) {
    if (!m.video.touched()) return;
    Start(m);
  }
  TakeSignals();
  if (!session_.active()) return;
  RouteInput(input_.Read(), m, place_, [this](InputControl c) { Control(c); });
  // Between waits the screen is brought up to date at most once a frame, so
  // that a redraw made of several steps (hide the mouse cursor, redraw the
  // rows, show it again) goes out as one update; every wait shows it all.
  const auto now = std::chrono::steady_clock::now();
  if (present_now || now - presented_at_ >= kFrame) {
    Present(m);
    presented_at_ = now;
  }
}

void TerminalFrontEnd::Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) {
  (void)for_input;  // a pause and an idle poll both sleep to the deadline or the next input
  if (!started_ && !m.video.touched()) {
    m.clock().SleepUntil(deadline);
    return;
  }
  Step(m, true);
  const pc::Nanos now = m.clock().Now();
  if (now >= deadline) return;
  m.clock().WaitForEvents(deadline, [this](pc::Nanos timeout) { Block(pc::WaitMillis(timeout)); });
  Step(m, false);
}

void TerminalFrontEnd::ShowNotice(const std::string& text) {
  frontends::HostMessage(text);
}

void TerminalFrontEnd::Release() {
  if (!session_.active()) return;
  session_.Release(pixels_ ? pixels_->Remove() : std::string());  // images kept by the terminal
}

void TerminalFrontEnd::Reacquire() {
  if (!started_ || !session_.Reacquire()) return;
  // The next present repaints it all.
  ForceRedraw();
  session_.Resume();
}

void TerminalFrontEnd::Finish(pc::Machine&) {
  ClearAway();
}

void TerminalFrontEnd::ClearAway() {
  if (!session_.active() || facts_.alt_screen) return;
  // The terminal keeps what was drawn on its one screen; the program's
  // screen goes, as from the alternate screen.
  werase(stdscr);
  clearok(curscr, TRUE);
  wmove(stdscr, 0, 0);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalFrontEnd::End(int status) {
  // A terminal that has gone keeps nothing to clear.
  if (status != kHangupStatus) ClearAway();
  Release();
  throw pc::BreakRequest{status};
}

void TerminalFrontEnd::TakeSignals() {
  const frontends::SignalGuard::Pending p = session_.TakeSignals();
  if (p.terminate != 0) End(pc::exit_status::Signal(p.terminate));
  if (!session_.active()) return;
  if (p.suspend) Suspend();
  if (p.resumed) {
    // Stopped from outside and continued.
    session_.ModesLost();
    FollowSize();
  }
  if (p.resized) FollowSize();
}

void TerminalFrontEnd::Control(InputControl c) {
  if (c == InputControl::kBreak) End(kBreakStatus);
  Suspend();
}

void TerminalFrontEnd::Suspend() {
  Release();
  session_.StopHere();
  Reacquire();
  FollowSize();
}

void TerminalFrontEnd::FollowSize() {
  winsize ws{};
  if (ioctl(config_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  place_ = PlaceScreen(LINES, COLS);
  if (pixels_) pixels_->FollowWindow(config_.out_fd);
  ForceRedraw();
}

void TerminalFrontEnd::ForceRedraw() {
  core_.Invalidate();
  cells_.Forget();
  werase(stdscr);
  clearok(curscr, TRUE);
  if (pixels_) pixels_->Forget();
}

void TerminalFrontEnd::Block(int timeout_ms) {
  if (session_.Block(timeout_ms) == TerminalSession::Wake::kHangup) End(kHangupStatus);
}

void TerminalFrontEnd::WaitForSize() {
  while (session_.active() && !LargeEnough(LINES, COLS)) {
    werase(stdscr);
    int row = 0;
    for (const std::string& line : TooSmallNotice(LINES, COLS)) {
      mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
    }
    curs_set(0);
    cells_.ForgetCursor();
    wnoutrefresh(stdscr);
    doupdate();
    Block(-1);
    TakeSignals();
    // Keys and the mouse mean nothing here, but Ctrl+C still ends and
    // Ctrl+Z suspends.
    for (const InputOut& out : input_.ReadKeys()) {
      if (std::holds_alternative<BreakOut>(out)) End(kBreakStatus);
      if (std::holds_alternative<SuspendOut>(out)) Suspend();
    }
  }
  ForceRedraw();
}

void TerminalFrontEnd::Present(pc::Machine& m) {
  if (!session_.active()) return;
  if (!LargeEnough(LINES, COLS)) {
    WaitForSize();
    if (!session_.active()) return;
  }
  const pc::Video& video = m.video;
  // Graphics mode in pixels: the cells under the picture stay blank; a text
  // screen first clears the picture away.
  const int pixel_rows = pixels_ && video.graphics() ? pixels_->PixelRows(place_) : 0;
  if (pixels_ && !video.graphics() && pixels_->shown()) {
    session_.WriteRaw(pixels_->Remove());
    ForceRedraw();
  }
  // Graphics mode has two colours. Where the bright half of the palette
  // needs bold, its lit cells stay in plain white: ncurses goes back to
  // normal after every update, and bold on and off again for each typed
  // letter of the title would double what goes out.
  if (cells_.SetPlainGraphics(video.graphics() && !cells_.sixteen_colours())) core_.Invalidate();
  const frontends::ScreenChanges& changes = core_.Update(video, &m.mouse);
  bool changed = cells_.Draw(changes, video, place_, pixel_rows);
  // The text cursor where the program left it; graphics mode has none, and
  // a cursor on a row the terminal lacks is not shown.
  // (With accessible, on the focus.)
  const frontends::TextCursor cursor =
      config_.accessible ? FocusCursor(changes) : changes.text_cursor;
  changed = cells_.FollowCursor(cursor, place_) || changed;
  if (changed) cells_.Refresh(place_);
  if (pixel_rows > 0 && changes.any_cell()) {
    session_.WriteRaw(pixels_->Update(video, changes, place_));
  }
  // Once ncurses has written out its refresh, so nothing comes between.
  session_.EnableModes();
}

}  // namespace quillon::terminal
