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
#include "pc/frontend.hpp"
#include "pc/machine.hpp"

struct screen;

namespace quillon::terminal {

struct TerminalConfig {
  int in_fd = 0;
  int out_fd = 1;
  std::string term;  // terminal type; empty: $TERM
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
  void Suspend();
  void FollowSize();
  void ForceRedraw();
  // Blocks until terminal input or a signal, or timeout_ms (-1: no limit).
  void Block(int timeout_ms);
  void PutCell(int row, int col, const ViewCell& v);
  short PairOf(int fg, int bg);
  void WriteRaw(const std::string& bytes);
  void EnableMouse();
  [[noreturn]] void End(int status);

  TerminalConfig config_;
  bool term_known_ = false;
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
  InputDecoder decoder_;
  GraphicsStyle style_ = GraphicsStyle::kBraille;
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
