// The PC speaker on SDL's audio output: a square wave at the note's pitch for
// its sounding part, silence for the rest. Only SDL's audio subsystem is
// started, so the terminal front end can click too.
#pragma once

#include <memory>

#include "pc/speaker.hpp"

namespace quillon::audio {

// Samples a second of the output stream (mono, signed 16-bit).
inline constexpr int kSampleRate = 48000;

// A sink that plays on the default audio device, or a silent one when no
// device can be opened: the program never fails for want of sound.
std::unique_ptr<pc::SpeakerSink> CreateSdlSpeaker();

}  // namespace quillon::audio
