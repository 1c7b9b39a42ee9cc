// A kind of front end: its name, whether it can run here, how to create
// it, whether it has a pointer.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "pc/clock.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"
#include "pc/speaker.hpp"

namespace quillon {

struct SessionOptions;

struct FrontEndKind {
  const char* name;
  // Chosen when no name is given, if it can run here.
  bool by_default;
  // Selectable with --display.
  bool on_command_line;
  // Whether it can run here; why not, when it cannot.
  bool (*can_run)();
  const char* cannot_run;
  // The front end on the machine.
  std::unique_ptr<pc::FrontEnd> (*create)(pc::Machine& m, pc::VirtualClock* clock,
                                          const SessionOptions& options);
  // Whether it may have a pointer: then the mouse driver is installed once
  // the front end says it has one.
  bool pointer;
  // Whether time is virtual (a script's time) rather than the real clock.
  bool virtual_time;
  // The speaker's sound, or nullptr: silent (the notes keep their length).
  // It places each tone by its start on the clock.
  std::unique_ptr<pc::SpeakerSink> (*speaker)(pc::Clock& clock);
};

// For a kind that can run anywhere.
inline bool CanAlwaysRun() {
  return true;
}

// The kind of that name among kinds; nullptr when none has it.
const FrontEndKind* FindKind(std::span<const FrontEndKind> kinds, std::string_view name);

// The kinds that need no terminal and no display library: headless (a
// script on virtual time) and none (nothing shown, no input, real time).
const FrontEndKind& HeadlessKind();
const FrontEndKind& NoDisplayKind();

}  // namespace quillon
