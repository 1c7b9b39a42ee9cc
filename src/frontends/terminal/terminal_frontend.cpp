#include "frontends/terminal/terminal_frontend.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include "frontends/terminal/curses_api.hpp"
#include "frontends/terminal/input_decoder.hpp"
#include "frontends/terminal/terminfo_query.hpp"
#include "pc/exit_status.hpp"

namespace quillon::terminal {

namespace {

constexpr int kRows = pc::Video::kRows;
constexpr int kCols = pc::Video::kCols;
// The program never writes the screen's last row, so a terminal one row
// short of it shows everything.
constexpr int kFewestRows = kRows - 1;
constexpr int kEscDelayMs = 25;
constexpr int kBreakStatus = pc::exit_status::Signal(SIGINT);
constexpr int kHangupStatus = pc::exit_status::Signal(SIGHUP);
constexpr int kNoTerminalStatus = pc::exit_status::kUsage;
constexpr auto kFrame = std::chrono::milliseconds(16);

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

std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// A capability with one parameter filled in, or fallback when there is none.
std::string WithParameter(const std::string& capability, int value, const char* fallback) {
  const char* s = capability.empty() ? nullptr : tiparm(capability.c_str(), value);
  return s != nullptr ? s : fallback;
}

// A stream on a close-on-exec copy of fd, or nullptr (and no copy left open).
std::FILE* StreamOnCopy(int fd, const char* mode) {
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* f = fdopen(copy, mode);
  if (f == nullptr) close(copy);
  return f;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(TerminalConfig config) : config_(std::move(config)) {
  if (config_.term.empty()) {
    const char* t = std::getenv("TERM");
    config_.term = t ? t : "";
  }
  facts_ = QueryTerminfo(config_.term, config_.out_fd);
  mouse_supported_ = facts_.mouse;
}

TerminalFrontEnd::~TerminalFrontEnd() {
  Release();
  if (screen_ != nullptr) delscreen(screen_);
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
  signals_.reset();
}

void TerminalFrontEnd::Start() {
  started_ = true;
  if (const std::string why = Unusable(config_.term, facts_); !why.empty()) {
    // Nothing has gone to the terminal yet, and nothing will.
    std::fprintf(stderr,
                 "quillon: cannot use the terminal: %s; set TERM to the terminal's type, or use "
                 "--display=headless\n",
                 why.c_str());
    throw pc::BreakRequest{kNoTerminalStatus};
  }
  bool user_single_byte = false;
  ascii_ = UseLocaleFor(config_.charset, user_single_byte);
  tty_fd_ = isatty(config_.in_fd) ? config_.in_fd : config_.out_fd;
  tcgetattr(tty_fd_, &saved_modes_);
  // The handlers go in before ncurses starts, so that ncurses leaves these
  // signals to us.
  signals_ = std::make_unique<frontends::SignalGuard>(frontends::SignalGuard::Signals::kTerminal);
  out_ = StreamOnCopy(config_.out_fd, "w");
  in_ = StreamOnCopy(config_.in_fd, "r");
  if (out_ != nullptr && in_ != nullptr) {
    screen_ = newterm(config_.term.empty() ? nullptr : config_.term.c_str(), out_, in_);
  }
  if (screen_ == nullptr) {
    std::fprintf(stderr, "quillon: cannot use the terminal (type \"%s\")\n", config_.term.c_str());
    throw pc::BreakRequest{kNoTerminalStatus};
  }
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // meta() is not called: it would switch the terminal to 8-bit meta keys
  // (Alt is asked to come as ESC and the key, below). ncurses takes all
  // eight bits of each byte anyway where the line has eight and keeps them.
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  // Bound even where terminfo names some of these sequences: the key is the
  // same, and it comes with its modifiers.
  for (const BoundKeySequence& k : BoundKeySequences()) {
    define_key(k.bytes.c_str(), static_cast<int>(k.code));
  }
  // Finish every update even while input waits; the next read takes it.
  typeahead(-1);
  if (has_colors()) {
    start_color();
    colours_ = true;
    colours16_ = COLORS >= 16;
    // The program's usual white on black as the terminal's normal colours
    // (pair 0): ncurses then needs no colour change for it, and none to
    // return to normal after each update.
    normal_fg_ = colours16_ ? COLOR_WHITE + 8 : COLOR_WHITE;
    assume_default_colors(normal_fg_, COLOR_BLACK);
  }
  if (config_.term.rfind("linux", 0) == 0) style_ = GraphicsStyle::kBlocks;
  if (ascii_) style_ = GraphicsStyle::kShading;
  // A terminal that still sends Alt as a high-bit byte gives a character of
  // the locale's own set in a single-byte locale. (Where 7-bit output is
  // asked for in a UTF-8 locale, a high-bit byte is part of a character.)
  single_byte_ = MB_CUR_MAX == 1;
  decoder_.set_high_bit_meta(user_single_byte);
  GraphicsSetup graphics =
      SetUpGraphics(config_.graphics, config_.term, config_.in_fd, config_.out_fd, style_);
  style_ = graphics.style;
  pixels_ = std::move(graphics.pixels);
  if (ascii_ && !pixels_) style_ = GraphicsStyle::kShading;  // 7-bit text only
  typed_ahead_ = std::move(graphics.typed);
  if (graphics.answers_late) late_answers_.Arm();

  if (mouse_used_ && config_.term.rfind("linux", 0) == 0 && GpmRuns()) {
    // The Linux console with gpm: the mouse through ncurses, which takes it
    // from gpm, the pointer's motion too (the console's own reports, taken
    // below otherwise, have the buttons only). Every press and release on
    // its own, none folded into a click.
    curses_mouse_ = true;
    mouseinterval(0);
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    // ncurses switches the reports off and on itself; this is for a crash.
    mouse_off_bytes_ = "\x1b[?1000l";
  } else if (mouse_used_) {
    // Reports start with one of these; ncurses hands them over as keys and
    // the decoder reads the rest.
    define_key("\x1b[<", static_cast<int>(kSgrMouseKey));
    define_key("\x1b[M", static_cast<int>(kX10MouseKey));
    // Button reports as the terminfo entry asks for them (mode 1000, with
    // the SGR format 1006 where it names it), then any-motion tracking,
    // 1003, which has to come last as the last mode set wins.
    const std::string xm = Capability("XM");
    mouse_on_bytes_ = WithParameter(xm, 1, "\x1b[?1000h") + "\x1b[?1003h";
    mouse_off_bytes_ = "\x1b[?1003l" + WithParameter(xm, 0, "\x1b[?1000l");
  }
  // Where the terminal can switch its meta key, Alt is asked to come as ESC
  // and the key (xterm's metaSendsEscape), the setting before kept and put
  // back at the end.
  if (facts_.meta_mode) {
    meta_on_bytes_ = "\x1b[?1036s\x1b[?1036h";
    meta_off_bytes_ = "\x1b[?1036r";
  }
  restore_bytes_ = mouse_off_bytes_ + meta_off_bytes_ + Capability("sgr0") + Capability("cnorm") +
                   Capability("rmkx") + Capability("rmcup");
  active_ = true;
  signals_->SetCrashRestore(tty_fd_, saved_modes_, restore_bytes_);
  FollowSize();
}

void TerminalFrontEnd::Pump(pc::Machine& m) {
  Step(m, false);
}

void TerminalFrontEnd::Step(pc::Machine& m, bool present_now) {
  if (!started_) {
    if (!m.video.touched()) return;
    // Mouse reports only where a driver takes them (not with --no-mouse).
    mouse_used_ = mouse_supported_ && m.mouse.installed();
    Start();
  }
  TakeSignals();
  if (!active_) return;
  ReadInput(m);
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

void TerminalFrontEnd::Release() {
  if (!active_) return;
  active_ = false;
  if (mouse_on_) {
    WriteRaw(mouse_off_bytes_);
    mouse_on_ = false;
  }
  if (meta_on_) {
    WriteRaw(meta_off_bytes_);
    meta_on_ = false;
  }
  if (pixels_) WriteRaw(pixels_->Remove());  // images kept by the terminal
  endwin();
  if (signals_) signals_->ClearCrashRestore();
}

void TerminalFrontEnd::Reacquire() {
  if (!started_ || active_ || screen_ == nullptr) return;
  active_ = true;
  signals_->SetCrashRestore(tty_fd_, saved_modes_, restore_bytes_);
  // The first refresh after endwin puts the terminal back into the
  // program's modes; the next present repaints it all.
  ForceRedraw();
  wnoutrefresh(stdscr);
  doupdate();
  // endwin switched the keypad back to its normal form; ask again now, so
  // that the request reaches the terminal before the repaint does and keys
  // typed at the repainted screen come in the form asked for.
  keypad(stdscr, TRUE);
  EnableMouse();
}

void TerminalFrontEnd::Finish(pc::Machine&) {
  ClearAway();
}

void TerminalFrontEnd::ClearAway() {
  if (!active_ || facts_.alt_screen) return;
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
  if (!signals_) return;
  const frontends::SignalGuard::Pending p = signals_->Take();
  if (p.terminate != 0) End(128 + p.terminate);
  if (!active_) return;
  if (p.suspend) Suspend();
  if (p.resumed) {
    // Stopped from outside and continued: the shell may have used the
    // screen and the modes meanwhile.
    reset_prog_mode();
    mouse_on_ = false;
    meta_on_ = false;
    FollowSize();
  }
  if (p.resized) FollowSize();
}

void TerminalFrontEnd::Suspend() {
  Release();
  struct sigaction dfl = {};
  struct sigaction old = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &old);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  raise(SIGTSTP);  // stops here until continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &old, nullptr);
  signals_->ForgetResume();
  Reacquire();
  FollowSize();
}

void TerminalFrontEnd::FollowSize() {
  winsize ws{};
  if (ioctl(config_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  PlaceScreen();
  if (pixels_) pixels_->FollowWindow(config_.out_fd);
  ForceRedraw();
}

void TerminalFrontEnd::PlaceScreen() {
  rows_shown_ = std::min(LINES, kRows);
  row_offset_ = std::max(0, (LINES - rows_shown_) / 2);
  col_offset_ = std::max(0, (COLS - kCols) / 2);
}

void TerminalFrontEnd::ForceRedraw() {
  shown_valid_ = false;
  cursor_visibility_ = -1;
  cursor_row_ = cursor_col_ = -1;
  werase(stdscr);
  clearok(curscr, TRUE);
  if (pixels_) pixels_->Forget();
}

bool TerminalFrontEnd::LargeEnough() const {
  return LINES >= kFewestRows && COLS >= kCols;
}

void TerminalFrontEnd::Block(int timeout_ms) {
  pollfd fds[2] = {{signals_->wake_fd(), POLLIN, 0}, {config_.in_fd, POLLIN, 0}};
  const int n = poll(fds, active_ ? 2 : 1, timeout_ms);
  if (n <= 0 || !active_) return;
  // The terminal has gone (whatever input it left unread means nothing
  // now): the end a hang-up signal brings.
  if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) End(kHangupStatus);
  if (!(fds[1].revents & POLLIN)) return;
  // Ready, yet nothing to read: the input has ended or fails (a read there
  // returns at once, so this would spin). A few in a row rule out a byte
  // taken between the poll and this look.
  int waiting = 0;
  if (ioctl(config_.in_fd, FIONREAD, &waiting) != 0 || waiting == 0) {
    if (++empty_polls_ >= 3) End(kHangupStatus);
  } else {
    empty_polls_ = 0;
  }
}

std::vector<RawInput> TerminalFrontEnd::ReadBatch() {
  std::vector<RawInput> batch = std::move(typed_ahead_);
  typed_ahead_.clear();
  for (;;) {
    wint_t ch = 0;
    int r = OK;
    if (single_byte_) {
      // Byte by byte: get_wch would swallow a byte the locale has no
      // character for, such as a key with the high bit set in the C locale.
      // The byte goes on as it is (Latin-1 is Unicode's first 256).
      const int b = wgetch(stdscr);
      if (b == ERR) break;
      r = b >= KEY_MIN ? KEY_CODE_YES : OK;
      ch = static_cast<wint_t>(b);
    } else {
      r = wget_wch(stdscr, &ch);
    }
    if (r == ERR) break;
    if (r == KEY_CODE_YES && ch == KEY_MOUSE) {
      MEVENT event{};
      if (getmouse(&event) == OK) {
        curses_mouse_events_.push_back(
            decoder_.FromCursesMouse(event.x, event.y, static_cast<unsigned long>(event.bstate)));
      }
      continue;
    }
    batch.push_back(RawInput{r == KEY_CODE_YES ? RawInput::Kind::kKey : RawInput::Kind::kChar,
                             static_cast<std::uint32_t>(ch)});
  }
  return late_answers_.Filter(std::move(batch));
}

void TerminalFrontEnd::ReadInput(pc::Machine& m) {
  std::vector<InputOut> input = decoder_.Decode(ReadBatch());
  input.insert(input.end(), curses_mouse_events_.begin(), curses_mouse_events_.end());
  curses_mouse_events_.clear();
  for (const InputOut& out : input) {
    if (const auto* k = std::get_if<KeyOut>(&out)) {
      m.keyboard.Push(k->key);  // a full queue drops the key, as the BIOS does
    } else if (const auto* mo = std::get_if<MouseOut>(&out)) {
      if (!m.mouse.installed()) continue;
      // Reports count from the terminal's corner; the screen may stand
      // anywhere on it.
      m.mouse.MoveTo(std::clamp(mo->col - col_offset_, 0, kCols - 1) * 8,
                     std::clamp(mo->row - row_offset_, 0, kRows - 1) * 8);
      if (mo->pressed) m.mouse.Press(mo->pressed);
      if (mo->released) m.mouse.Release(mo->released);
    } else if (std::holds_alternative<BreakOut>(out)) {
      End(kBreakStatus);
    } else if (std::holds_alternative<SuspendOut>(out)) {
      Suspend();
    }
  }
}

void TerminalFrontEnd::WaitForSize() {
  while (active_ && !LargeEnough()) {
    werase(stdscr);
    const std::string lines[] = {
        "Quillon needs a terminal of at least 80 x 24.",
        "This one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
        "Please make it larger; the program goes on then.",
        "(Ctrl+C ends it.)",
    };
    int row = 0;
    for (const std::string& text : lines) {
      // Wrapped to the width there is.
      for (std::size_t at = 0; at < text.size() && row < LINES;
           at += static_cast<std::size_t>(COLS)) {
        mvwaddnstr(stdscr, row++, 0, text.c_str() + at, COLS);
      }
    }
    curs_set(0);
    cursor_visibility_ = -1;
    wnoutrefresh(stdscr);
    doupdate();
    Block(-1);
    TakeSignals();
    // Keys and the mouse mean nothing here, but Ctrl+C still ends and
    // Ctrl+Z suspends.
    for (const InputOut& out : decoder_.Decode(ReadBatch())) {
      if (std::holds_alternative<BreakOut>(out)) End(kBreakStatus);
      if (std::holds_alternative<SuspendOut>(out)) Suspend();
    }
  }
  ForceRedraw();
}

void TerminalFrontEnd::Present(pc::Machine& m) {
  if (!active_) return;
  if (!LargeEnough()) {
    WaitForSize();
    if (!active_) return;
  }
  const pc::Video& video = m.video;
  const pc::MouseDriver& mouse = m.mouse;
  // Graphics mode in pixels: the cells under the picture stay blank; a text
  // screen first clears the picture away.
  const Placement placement{row_offset_, col_offset_, rows_shown_, LINES};
  const int pixel_rows = pixels_ && video.mode() == 2 ? pixels_->PixelRows(placement) : 0;
  if (pixels_ && video.mode() != 2 && pixels_->shown()) {
    WriteRaw(pixels_->Remove());
    ForceRedraw();
  }
  const bool mouse_visible = mouse.cursor_shown();
  // Graphics mode has two colours. Where the bright half of the palette
  // needs bold, its lit cells stay in plain white: ncurses goes back to
  // normal after every update, and bold on and off again for each typed
  // letter of the title would double what goes out.
  if (const bool plain = video.mode() == 2 && !colours16_; plain != plain_graphics_) {
    plain_graphics_ = plain;
    shown_valid_ = false;
  }
  const bool dirty =
      !shown_valid_ || video.generation() != shown_generation_ || video.mode() != shown_mode_ ||
      mouse_visible != shown_mouse_visible_ ||
      (mouse_visible && (mouse.x() / 8 != shown_mouse_x_ || mouse.y() / 8 != shown_mouse_y_));
  bool changed = false;
  const bool pixels_due = pixel_rows > 0 && dirty;
  if (dirty) {
    for (int r = 0; r < rows_shown_; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const ViewCell v =
            r < pixel_rows ? ViewCell{U' ', kGraphicsAttr} : ViewAt(video, &mouse, r, c, style_);
        ViewCell& shown = shown_[static_cast<std::size_t>(r * kCols + c)];
        if (shown_valid_ && v == shown) continue;
        PutCell(r, c, v);
        shown = v;
        changed = true;
      }
    }
    shown_valid_ = true;
    shown_generation_ = video.generation();
    shown_mode_ = video.mode();
    shown_mouse_visible_ = mouse_visible;
    shown_mouse_x_ = mouse.x() / 8;
    shown_mouse_y_ = mouse.y() / 8;
  }
  // The text cursor where the program left it; graphics mode has none, and
  // a cursor on a row the terminal lacks is not shown.
  const int visibility = video.mode() == 0 && video.cursor_row() < rows_shown_ ? 1 : 0;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
    changed = true;
  }
  if (video.cursor_row() != cursor_row_ || video.cursor_col() != cursor_col_) {
    cursor_row_ = video.cursor_row();
    cursor_col_ = video.cursor_col();
    changed = true;
  }
  // Without a visible cursor, ncurses need not bring it back after an
  // update.
  leaveok(stdscr, visibility == 0 ? TRUE : FALSE);
  if (changed) {
    wmove(stdscr, std::min(cursor_row_, rows_shown_ - 1) + row_offset_, cursor_col_ + col_offset_);
    wnoutrefresh(stdscr);
    doupdate();
  }
  if (pixels_due) WriteRaw(pixels_->Update(video, &mouse, placement));
  EnableMouse();
}

void TerminalFrontEnd::EnableMouse() {
  if (!active_) return;
  // Once ncurses has written out its refresh, so nothing comes between.
  if (!meta_on_ && !meta_on_bytes_.empty()) {
    WriteRaw(meta_on_bytes_);
    meta_on_ = true;
  }
  if (!mouse_used_ || mouse_on_) return;
  WriteRaw(mouse_on_bytes_);
  mouse_on_ = true;
}

short TerminalFrontEnd::PairOf(int fg, int bg) {
  if (fg == normal_fg_ && bg == COLOR_BLACK) return 0;
  short& pair = pairs_[static_cast<std::size_t>(fg * 8 + bg)];
  if (pair == 0 && next_pair_ < COLOR_PAIRS) {
    init_pair(next_pair_, static_cast<short>(fg), static_cast<short>(bg));
    pair = next_pair_++;
  }
  return pair;
}

void TerminalFrontEnd::PutCell(int row, int col, const ViewCell& v) {
  const std::uint8_t attr = plain_graphics_ && v.attr == kGraphicsAttr ? 0x07 : v.attr;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (colours_) {
    int curses_fg = CursesColorOf(fg);
    if (fg & 8) {
      if (colours16_) {
        curses_fg += 8;
      } else {
        attrs |= A_BOLD;  // the bright half of the palette on an 8-colour terminal
      }
    }
    pair = PairOf(curses_fg, CursesColorOf(bg));
  } else {
    if (bg != 0 && fg != bg) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
  }
  if (attr & 0x80) attrs |= A_BLINK;
  wchar_t text[2] = {static_cast<wchar_t>(v.ch), L'\0'};
  if (ascii_) {
    const AsciiGlyph glyph = AsciiOf(v.ch);
    text[0] = static_cast<wchar_t>(glyph.ch);
    // ncurses sends the letter through acsc, or an ASCII stand-in where the
    // terminal has no such line.
    if (glyph.line) attrs |= A_ALTCHARSET;
  }
  cchar_t cc{};
  setcchar(&cc, text, attrs, pair, nullptr);
  // Without moving the cursor, so the bottom right cell is no special case.
  mvwadd_wchnstr(stdscr, row + row_offset_, col + col_offset_, &cc, 1);
}

void TerminalFrontEnd::WriteRaw(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(config_.out_fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace quillon::terminal
