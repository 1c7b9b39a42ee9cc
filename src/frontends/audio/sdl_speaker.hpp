// The PC speaker on SDL's audio output: a square wave at the note's pitch for
// its sounding part, silence for the rest. Only SDL's audio subsystem is
// started, so the terminal front end can click too.
//
// The device is asked for at the start, in the background, so a slow or
// stopped sound server holds up nothing and the stream runs before the
// title's first note; it stays open through the title's rests, and once the
// title is over (KeepOpen) it is closed kIdleClose after the last note, so
// an idle program costs the sound server nothing; the next note opens it
// again. Each tone starts at the sample of its start time on the machine
// clock, whatever the device's buffer size (speaker_queue.hpp).
#pragma once

#include <memory>

#include "frontends/audio/speaker_queue.hpp"
#include "frontends/common/square_wave.hpp"
#include "pc/clock.hpp"
#include "pc/speaker.hpp"

namespace quillon::audio {

inline constexpr int kSampleRate = frontends::kSampleRate;

// A sink that plays on the default audio device, silently when no device
// can be opened: the program never fails for want of sound. The clock must
// outlive the sink.
std::unique_ptr<pc::SpeakerSink> CreateSdlSpeaker(pc::Clock& clock);

}  // namespace quillon::audio
