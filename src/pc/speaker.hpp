// The PC speaker: the music-string parser and the sink that sounds notes.
#pragma once

#include <string_view>
#include <vector>

#include "pc/clock.hpp"

namespace quillon::pc {

struct Note {
  double frequency_hz = 0;  // 0 for a rest
  Nanos sounding = 0;       // length of the tone
  Nanos silent = 0;         // the silent end of the note (normal articulation)
  Nanos length() const { return sounding + silent; }
};

// Parses a music string of the commands T (tempo 32..255), L (length 1..64)
// and N (note 0..84, 0 a rest), letters in either case. Anything else, or a
// value out of range, is error 5. Normal articulation: the first 7/8 of a
// note sound.
std::vector<Note> ParseMusic(std::string_view music);

// The frequency the timer chip produces for note n (1..84): the ideal
// equal-tempered pitch through the chip's whole-number divisor.
double NoteFrequency(int n);

class SpeakerSink {
 public:
  virtual ~SpeakerSink() = default;
  // A square wave of the given frequency from start (machine clock; about
  // now) for the given time; the call returns at once. Timing is kept by the
  // caller on the machine clock; the sink places the tone at its start.
  virtual void Tone(double frequency_hz, Nanos start, Nanos duration) = 0;
  // Whether notes with long rests between them are to come (true from the
  // start: the title, typed in graphics mode), so that a sound device stays
  // open through those rests, or not (a text screen is up), so that it
  // closes soon after the last note. Nothing the sink plays changes.
  virtual void KeepOpen(bool keep) { static_cast<void>(keep); }
};

}  // namespace quillon::pc
