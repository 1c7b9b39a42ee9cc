// The terminal front end itself, on any pair of terminal descriptors (the
// tests run it on a pseudo-terminal). It puts together the parts that do
// the work: the session (taking and giving back the terminal, its modes,
// signals and stops), the input, the screen's place on the terminal, and
// the output of what the presentation core found changed, in cells and, on
// terminals that show images, in pixels.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "frontends/common/presentation.hpp"
#include "frontends/terminal/cell_output.hpp"
#include "frontends/terminal/graphics_probe.hpp"
#include "frontends/terminal/pixel_screen.hpp"
#include "frontends/terminal/screen_place.hpp"
#include "frontends/terminal/terminal_input.hpp"
#include "frontends/terminal/terminal_session.hpp"
#include "frontends/terminal/terminfo_query.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"

namespace quillon::terminal {

struct TerminalConfig {
  int in_fd = 0;
  int out_fd = 1;
  std::string term;  // terminal type; empty: $TERM
  Charset charset = Charset::kLocale;
  GraphicsChoice graphics = GraphicsChoice::kAuto;
  // For screen readers: the cursor on the focus, graphics as text alone,
  // nothing blinking (see text_graphics.hpp).
  bool accessible = false;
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
  // The terminal reports the mouse.
  bool HasPointer() const override { return facts_.mouse; }
  // The terminal has no place of its own for a notice: it goes to standard
  // error as a host message, once the terminal is given back.
  void ShowNotice(const std::string& text) override;

 private:
  void Start(pc::Machine& m);
  // Takes signals and input; presents when present_now or a frame has
  // passed since the last present.
  void Step(pc::Machine& m, bool present_now);
  void TakeSignals();
  void Control(InputControl c);
  void Present(pc::Machine& m);
  // While the terminal is smaller than the screen: shows a notice and waits
  // until it is large enough (or the program is ended).
  void WaitForSize();
  void Suspend();
  // The terminal's size as it is now, and the screen placed on it.
  void FollowSize();
  // The terminal cleared: everything is drawn again.
  void ForceRedraw();
  void Block(int timeout_ms);
  // Clears the terminal where it has no alternate screen to leave.
  void ClearAway();
  [[noreturn]] void End(int status);

  TerminalConfig config_;
  TerminfoFacts facts_;
  bool started_ = false;
  TerminalSession session_;
  TerminalInput input_;
  Placement place_;
  frontends::Presentation core_;
  CellOutput cells_;
  // Graphics mode in pixels, where the terminal shows images.
  std::unique_ptr<PixelScreen> pixels_;
  std::chrono::steady_clock::time_point presented_at_{};
};

}  // namespace quillon::terminal
