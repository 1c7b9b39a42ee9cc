// The emulated PC: one instance holds everything the services stand on.
#pragma once

#include "pc/clock.hpp"
#include "pc/dos_files.hpp"
#include "pc/frontend.hpp"
#include "pc/input_tap.hpp"
#include "pc/interrupts.hpp"
#include "pc/keyboard.hpp"
#include "pc/mouse_driver.hpp"
#include "pc/speaker.hpp"
#include "pc/video.hpp"

namespace quillon::pc {

class Machine {
 public:
  // The machine uses clock, front end and speaker sink without owning them.
  explicit Machine(Clock& clock);

  Clock& clock() { return *clock_; }
  FrontEnd& frontend() { return *frontend_; }
  void SetFrontEnd(FrontEnd* f) { frontend_ = f ? f : &null_frontend_; }
  // nullptr: the speaker stays silent (notes keep their length).
  SpeakerSink* speaker() { return speaker_; }
  void SetSpeaker(SpeakerSink* s) { speaker_ = s; }
  // The tap on the user's input, keys and pointer alike; nullptr: none.
  void SetInputTap(InputTap* tap) {
    keyboard.SetTap(tap);
    mouse.SetTap(tap);
  }

  Video video;
  Keyboard keyboard;
  InterruptTable interrupts;
  MouseDriver mouse;
  DosFiles files;

 private:
  Clock* clock_;
  NullFrontEnd null_frontend_;
  FrontEnd* frontend_ = &null_frontend_;
  SpeakerSink* speaker_ = nullptr;
};

}  // namespace quillon::pc
