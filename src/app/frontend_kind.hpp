// A kind of front end: its name, how it is chosen, whether it can run here,
// how to create it, what it needs of the system, whether it has a pointer,
// its time and its speaker. Rows name their fields (designated
// initializers).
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

// Where a front end's time comes from.
enum class TimeSource {
  kReal,     // the monotonic clock
  kVirtual,  // a script's time: a pause takes none
};

struct FrontEndKind {
  const char* name;
  // Chosen when no name is given, if it can run here.
  bool by_default = false;
  // Selectable with --display.
  bool on_command_line = false;
  // Whether it can run here; why not, when it cannot.
  bool (*can_run)() = nullptr;
  const char* cannot_run = "";
  // The front end on the machine.
  std::unique_ptr<pc::FrontEnd> (*create)(pc::Machine& m, pc::VirtualClock* clock,
                                          const SessionOptions& options) = nullptr;
  // The file descriptors it opens to start, with one for DISK.INF: the
  // session refuses to start with fewer free.
  int descriptors = 1;
  // Whether it may have a pointer: then the mouse driver is installed once
  // the front end says it has one.
  bool pointer = false;
  TimeSource time = TimeSource::kReal;
  // The speaker's sound, or nullptr: silent (the notes keep their length).
  // It places each tone by its start on the clock.
  std::unique_ptr<pc::SpeakerSink> (*speaker)(pc::Clock& clock) = nullptr;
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
