// The real program, in a scratch copy of the demo package, on a pty whose
// other side is a sixel terminal (PixelTerminal over the pty's VtScreen):
// the terminal answers the program's questions at once, or through answer
// where a test wants them held back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pc/font.hpp"
#include "pixel_terminal.hpp"
#include "pty.hpp"
#include "scratch_package.hpp"

namespace quillon::e2e {

class ProgramOnPixelTerminal {
 public:
  // answer, when given, takes the terminal's answers in place of the pty.
  explicit ProgramOnPixelTerminal(test::PixelTerminal::Options t = {},
                                  std::function<void(std::string_view)> answer = {}) {
    test::PtyProcess::Options o;
    o.args = {test::QuillonBinary(), "--display=terminal", "--no-sound"};
    o.cwd = dir_.path();
    o.output = [this](std::string_view bytes) { terminal_->Feed(bytes); };
    p_ = std::make_unique<test::PtyProcess>(o);
    t.answer = answer ? std::move(answer) : [this](std::string_view s) { p_->Send(s); };
    terminal_ = std::make_unique<test::PixelTerminal>(p_->screen(), t);
  }

  test::PtyProcess& p() { return *p_; }
  test::PixelTerminal& terminal() { return *terminal_; }

  // A pixel of the picture (640 x 200) lit: on a terminal of 8 x 16 cells,
  // two lit rows of the canvas.
  bool Lit(int x, int y) const {
    return terminal_->at(x, 2 * y) == kLit && terminal_->at(x, 2 * y + 1) == kLit;
  }
  // A row of text cells exactly as the 8 x 8 font draws them, at 8 x 16.
  bool TextInPixels(int row, int col, std::string_view s) const {
    const auto& font = pc::Font8x8();
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto ch = static_cast<unsigned char>(s[i]);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const bool on = (font[ch * 8 + y] >> (7 - x)) & 1;
          if (Lit((col + static_cast<int>(i)) * 8 + x, row * 8 + y) != on) return false;
        }
      }
    }
    return true;
  }

 private:
  static constexpr int kLit = 0xFFFFFF;
  test::ScratchPackage dir_;
  std::unique_ptr<test::PixelTerminal> terminal_;
  std::unique_ptr<test::PtyProcess> p_;
};

}  // namespace quillon::e2e
