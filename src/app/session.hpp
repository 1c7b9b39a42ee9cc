// One session assembles the program once: the clock, the emulated PC, the
// front end chosen by name, the speaker, the run-time services and the
// program's context. The program, the tests, the fuzzers and the benchmarks
// all run it through this class.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frontend_kind.hpp"
#include "app/host_input.hpp"
#include "config/choice_state.hpp"
#include "frontends/common/terminal_options.hpp"
#include "frontends/common/window_options.hpp"
#include "frontends/headless/script.hpp"
#include "menu/menu_state.hpp"
#include "pc/clock.hpp"
#include "pc/exit_status.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"
#include "pc/speaker.hpp"
#include "screens/program.hpp"
#include "services/runtime.hpp"

namespace quillon {

using frontends::Charset;
using frontends::GraphicsChoice;

struct SessionOptions {
  // A front end by name; empty: the first of the kinds that is a default
  // and can run here.
  std::string display;
  // The command tail the program sees.
  std::string command_tail;
  // Headless: the input events, and the files the last screen goes to.
  std::vector<headless::Event> script;
  std::vector<std::string> snapshots;
  // Whether a mouse driver may be installed, and whether the speaker sounds.
  bool mouse = true;
  bool sound = true;
  // The terminal's character set, and how it draws graphics mode.
  Charset charset = Charset::kLocale;
  GraphicsChoice graphics = GraphicsChoice::kAuto;
  // Where Ctrl+F5 puts screenshots; empty: DefaultCaptureDir().
  std::string capture_dir;
  // When set: the file the user's input is recorded in (a headless script),
  // and the WAV file the speaker is written to.
  std::string record;
  std::string wav;
  // The window: scaling, first size, full screen.
  frontends::WindowOptions window;
  // For screen readers and braille displays: the terminal's cursor on the
  // focus, graphics as text, nothing blinking; the window's title the focus
  // row's text.
  bool accessible = false;
};

// The session cannot be set up as asked (no display for a window, ...).
class SessionError : public std::runtime_error {
 public:
  explicit SessionError(const std::string& what, int status = pc::exit_status::kUsage)
      : std::runtime_error(what), status_(status) {}
  // The exit status of the run that ends here.
  int status() const { return status_; }

 private:
  int status_;
};

// Thrown by a front end that is asked to show something where it cannot
// (standard input and output are no terminal, and there is no display):
// the session ends the run naming the cause, status 2.
struct NoScreen {
  std::string why;
};

class Session {
 public:
  // kinds: the front ends to choose from (FrontEndKinds() for all).
  Session(SessionOptions options, std::span<const FrontEndKind> kinds);
  // On the front end of that kind, whatever options.display says.
  Session(SessionOptions options, const FrontEndKind& kind);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the program from its entry, with the one catch for how it ends:
  // the exit item or an "HD" run (its status), a break from the front end
  // (Ctrl+C, a closed window, a script used up), an error inside the error
  // screen (a message giving the number, status 1). Returns the exit status.
  int Run();

  pc::Clock& clock() { return *clock_; }
  // The clock when the front end runs on virtual time, else nullptr.
  pc::VirtualClock* virtual_clock() { return virtual_clock_; }
  pc::Machine& machine() { return *machine_; }
  pc::FrontEnd& frontend() { return *frontend_; }
  Runtime& runtime() { return *runtime_; }
  Program& program() { return *program_; }
  const FrontEndKind& kind() const { return *kind_; }

 private:
  // The message for a run that had to show something and could not.
  std::string NoScreenMessage(const NoScreen& n);

  SessionOptions options_;
  const FrontEndKind* kind_ = nullptr;
  std::unique_ptr<pc::Clock> clock_;
  pc::VirtualClock* virtual_clock_ = nullptr;
  std::unique_ptr<pc::Machine> machine_;
  std::unique_ptr<pc::FrontEnd> frontend_;
  std::unique_ptr<SpeakerOutputs> speaker_;
  std::unique_ptr<HostInput> host_input_;
  std::unique_ptr<WaitWatch> wait_watch_;
  std::unique_ptr<Runtime> runtime_;
  MenuState menu_;
  ChoiceState choice_;
  std::unique_ptr<Program> program_;
};

}  // namespace quillon
