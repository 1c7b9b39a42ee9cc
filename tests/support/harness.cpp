/*
 * Builds a session on the headless front end from a parsed script and gives tests direct
 * references to its parts. Screen reads take rows and columns from 1 and turn them into the video
 * memory's indexes from 0.
 */
#include "harness.hpp"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "app/frontend_kind.hpp"
#include "program/main_flow.hpp"

namespace quillon::test {

namespace {

SessionOptions HeadlessOptions(std::string_view script, std::string tail, bool mouse) {
  SessionOptions o;
  o.command_tail = std::move(tail);
  o.script = headless::ParseScript(script);
  o.mouse = mouse;
  return o;
}

}  // namespace

// Members are initialised in the order of their declaration: the scratch directory is entered
// before the session starts, and the references are taken from the finished session.
Harness::Harness(std::string_view script, std::string tail, bool mouse)
    : session(HeadlessOptions(script, std::move(tail), mouse), HeadlessKind()),
      clock(*session.virtual_clock()),
      machine(session.machine()),
      frontend(static_cast<headless::HeadlessFrontEnd&>(session.frontend())),
      rt(session.runtime()),
      p(session.program()) {}

std::string Harness::Row(int row) const {
  return Text(row, 1, 80);
}

std::string Harness::Text(int row, int col, int n) const {
  std::string s;
  // Stops at column 80, so Text(1, 78, 10) returns three characters.
  for (int c = col; c < col + n && c <= 80; ++c)
    s += static_cast<char>(machine.video.cell(row - 1, c - 1).ch);
  return s;
}

std::uint8_t Harness::Attr(int row, int col) const {
  return machine.video.cell(row - 1, col - 1).attr;
}

void Harness::Script(std::string_view script) {
  frontend.Append(headless::ParseScript(script));
}

void InitStartupState(Program& p) {
  SetStartupState(p);
  // Items 4 to 6 come from texts 5 to 7.
  for (int i = 4; i <= 6; ++i) p.menu.MenuItems[i] = kDataText[i + 1];
}

}  // namespace quillon::test
