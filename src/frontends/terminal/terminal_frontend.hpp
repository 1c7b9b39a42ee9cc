// The terminal front end itself, on any pair of terminal descriptors (the
// tests run it on a pseudo-terminal).
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontends/common/signal_guard.hpp"
#include "frontends/terminal/cell_view.hpp"
#include "frontends/terminal/graphics_probe.hpp"
#include "frontends/terminal/input_decoder.hpp"
#include "frontends/terminal/pixel_screen.hpp"
#include "frontends/terminal/terminfo_query.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"

struct screen;

namespace quillon::terminal {

struct TerminalConfig {
  int in_fd = 0;
  int out_fd = 1;
  std::string term;  // terminal type; empty: $TERM
  Charset charset = Charset::kLocale;
  GraphicsChoice graphics = GraphicsChoice::kAuto;
};

class TerminalFrontEnd final : public pc::FrontEnd {
 public:
  // Touches the terminal only once the program has drawn.
  explicit TerminalFrontEnd(TerminalConfig config);
  ~TerminalFrontEnd() override;
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  void Pump(pc::Machine& m) override;
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override;
  void Release() override;
  void Reacquire() override;
  // Where the terminal has no alternate screen, the program's screen is
  // cleared away at the end.
  void Finish(pc::Machine& m) override;

  bool mouse_supported() const { return mouse_supported_; }
  // The terminal reports the mouse.
  bool HasPointer() const override { return mouse_supported_; }
  // True while the terminal is in the front end's hands.
  bool active() const { return active_; }

 private:
  void Start();
  // Takes signals and input; presents when present_now or a frame has
  // passed since the last present.
  void Step(pc::Machine& m, bool present_now);
  void TakeSignals();
  // Everything ncurses has waiting.
  std::vector<RawInput> ReadBatch();
  void ReadInput(pc::Machine& m);
  void Present(pc::Machine& m);
  // While the terminal is smaller than the screen: shows a notice and waits
  // until it is large enough (or the program is ended).
  void WaitForSize();
  bool LargeEnough() const;
  // Where the machine's screen stands on the terminal now.
  void PlaceScreen();
  void Suspend();
  void FollowSize();
  void ForceRedraw();
  // Blocks until terminal input or a signal, or timeout_ms (-1: no limit).
  void Block(int timeout_ms);
  void PutCell(int row, int col, const ViewCell& v);
  short PairOf(int fg, int bg);
  void WriteRaw(const std::string& bytes);
  // Clears the terminal where it has no alternate screen to leave.
  void ClearAway();
  // The mouse reports and the meta key as the program wants them, once
  // ncurses has set up the terminal.
  void EnableMouse();
  [[noreturn]] void End(int status);

  TerminalConfig config_;
  TerminfoFacts facts_;
  bool mouse_supported_ = false;
  bool mouse_used_ = false;
  bool started_ = false;
  bool active_ = false;
  bool mouse_on_ = false;
  std::unique_ptr<frontends::SignalGuard> signals_;
  screen* screen_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int tty_fd_ = -1;
  termios saved_modes_{};
  std::string restore_bytes_;
  std::string mouse_on_bytes_, mouse_off_bytes_;
  std::string meta_on_bytes_, meta_off_bytes_;
  bool meta_on_ = false;
  // The mouse comes through ncurses' own mouse layer (the Linux console).
  bool curses_mouse_ = false;
  std::vector<InputOut> curses_mouse_events_;
  InputDecoder decoder_;
  GraphicsStyle style_ = GraphicsStyle::kBraille;
  bool ascii_ = false;           // 7-bit output only
  bool single_byte_ = false;     // the locale's characters are single bytes
  bool plain_graphics_ = false;  // graphics cells in plain white
  // The machine's rows the terminal shows (25, or 24 where that is all it
  // has), and the terminal row and column of the screen's top left cell.
  int rows_shown_ = pc::Video::kRows;
  int row_offset_ = 0, col_offset_ = 0;
  // Polls in a row that found input ready where there was none to read: the
  // input has ended or failed.
  int empty_polls_ = 0;
  // Graphics mode in pixels, where the terminal shows images.
  std::unique_ptr<PixelScreen> pixels_;
  std::vector<RawInput> typed_ahead_;
  LateAnswerFilter late_answers_;
  bool colours_ = false;
  bool colours16_ = false;
  int normal_fg_ = 7;
  std::array<short, 16 * 8> pairs_{};
  short next_pair_ = 1;

  // What stdscr holds, to touch only the cells that change.
  std::array<ViewCell, pc::Video::kRows * pc::Video::kCols> shown_{};
  bool shown_valid_ = false;
  std::uint64_t shown_generation_ = ~0ULL;
  int shown_mouse_x_ = -1, shown_mouse_y_ = -1;
  bool shown_mouse_visible_ = false;
  int shown_mode_ = -1;
  std::chrono::steady_clock::time_point presented_at_{};
  int cursor_row_ = -1, cursor_col_ = -1, cursor_visibility_ = -1;
};

}  // namespace quillon::terminal
