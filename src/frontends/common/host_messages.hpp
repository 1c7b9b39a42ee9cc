// Messages for the user from the host side: the program's own warnings, and
// what SDL and the sound library report. Each goes to standard error as one
// line, "quillon: " and the text. While a front end owns the terminal that
// standard error writes to, a line there would be drawn into the screen, so
// the lines are held and go out, in order, once the terminal is given back.
//
// Safe to call from any thread (the sound library reports from its own);
// not from a signal handler.
#pragma once

#include <string_view>

namespace quillon::frontends {

// One line for the user: at once, or held (see above).
void HostMessage(std::string_view text);

// The front end owns the terminal on descriptor terminal_fd from now on:
// where standard error is that terminal, messages are held. Called again,
// it changes nothing.
void HoldHostMessages(int terminal_fd);
// The terminal is given back: what was held goes out now, and later
// messages go out at once.
void ReleaseHostMessages();

}  // namespace quillon::frontends
