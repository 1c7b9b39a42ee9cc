// A small fixture for the program's tests: the program's session with the
// headless front end on a virtual clock, in a fresh scratch directory that
// becomes the current directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/session.hpp"
#include "frontends/headless/headless.hpp"
#include "menu/menu_state.hpp"
#include "pc/machine.hpp"
#include "scratch_package.hpp"
#include "screens/program.hpp"
#include "services/runtime.hpp"

namespace quillon::test {

struct Harness {
  // script: headless script text; mouse: install the mouse driver.
  explicit Harness(std::string_view script = "", std::string tail = "", bool mouse = true);

  ScratchDir dir{ScratchDir::Enter::kYes};
  Session session;
  pc::VirtualClock& clock;
  pc::Machine& machine;
  headless::HeadlessFrontEnd& frontend;
  Runtime& rt;
  Program& p;

  // Runs fn until it returns or the script is used up while the program
  // waits for input; true when the script ran out.
  template <typename F>
  bool RunUntilIdle(F&& fn) {
    try {
      fn();
    } catch (const headless::ScriptEnd&) {
      return true;
    }
    return false;
  }

  // Text of screen row (from 1) as code page 437 bytes, 80 characters.
  std::string Row(int row) const;
  // Characters of a row from column col (from 1), n of them.
  std::string Text(int row, int col, int n) const;
  std::uint8_t Attr(int row, int col) const;
  std::int64_t Ticks() const { return pc::TickAt(clock.Now()); }
  void Script(std::string_view script);
};

// Sets the start-up state as the program's start-up does (title text,
// constants, data text) without running the title or reading files.
void InitStartupState(Program& p);

}  // namespace quillon::test
