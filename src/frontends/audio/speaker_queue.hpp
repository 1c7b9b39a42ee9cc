// The speaker's tones on their way to an audio stream, apart from the device
// and its threads: each tone is placed at the stream's sample of its start
// time on the machine clock, the stream running a fixed time behind the
// clock. That time is set while the stream plays silence before its first
// tone and then kept as long as the stream runs, so no gap between tones is
// ever shortened or lengthened; tones that wait for a stream that is slow to
// start keep their spacing, and the stream stays behind by that much.
//
// Not thread-safe: the sink calls it under its own lock.
#pragma once

#include <cstdint>
#include <deque>

#include "frontends/common/square_wave.hpp"
#include "pc/clock.hpp"

namespace quillon::audio {

// The stream runs this far behind the machine clock: a tone given to the
// sink at its start time is still ahead of the samples the device asks for
// next, with room for the device's callbacks to come early by that much.
inline constexpr pc::Nanos kLead = 50'000'000;
// Tones that have waited this long for a stream that does not play are
// dropped, so that sound never lags the picture by more.
inline constexpr pc::Nanos kStale = 2 * pc::kNanosPerSecond;
// How long the device stays open after the last note has ended (or after
// its opening) while it is kept open (KeepOpen, the title): longer than the
// title's longest rest (5.6 s, between its third line and its credit lines),
// so that the stream runs, and keeps its time behind the clock, through the
// whole title.
inline constexpr pc::Nanos kKeptOpenClose = 6 * pc::kNanosPerSecond;
// Otherwise (the menu): a second after the last note, or after the moment
// it stopped being kept open, whichever is later.
inline constexpr pc::Nanos kIdleClose = 1 * pc::kNanosPerSecond;
// A rest: this long after the last note's end.
inline constexpr pc::Nanos kRest = 200'000'000;

class SpeakerQueue {
 public:
  // A tone from start (machine clock) for duration; now is the clock's time.
  void Add(double frequency_hz, pc::Nanos start, pc::Nanos duration, pc::Nanos now);
  // A new stream begins (the device opened at now): nothing of it is played.
  void Restart(pc::Nanos now);
  // The stream's next n samples, asked for at now.
  void Fill(std::int16_t* out, std::int64_t n, pc::Nanos now);
  // The stream has stopped (the device closed): tones still to come wait
  // for the next one.
  void Stop();
  // Whether long rests are to come (the title): the device then stays open
  // kKeptOpenClose after the last note, else kIdleClose. It is kept open
  // from the start; at now it is told whether that still holds.
  void KeepOpen(bool keep, pc::Nanos now);

  bool waiting() const { return !tones_.empty(); }
  // When the device may close: kKeptOpenClose or kIdleClose after the last
  // note's end, the opening or the end of KeepOpen, and once the stream has
  // played out the last note.
  pc::Nanos idle_end() const { return quiet_from_ + (keep_open_ ? kKeptOpenClose : kIdleClose); }
  bool MayClose(pc::Nanos now) const;
  // The machine time the stream's next sample stands for, once it runs.
  pc::Nanos stream_time() const;
  bool running() const { return anchored_; }

 private:
  struct Tone {
    double frequency_hz;
    pc::Nanos start;
    std::int64_t count;       // samples
    std::int64_t first = -1;  // the stream's sample it starts at, once placed
  };
  std::deque<Tone> tones_;
  // The end of the last tone, the opening or the end of KeepOpen.
  pc::Nanos quiet_from_ = 0;
  bool keep_open_ = true;
  pc::Nanos last_end_ = 0;  // the end of the last tone
  // The stream: its next sample, the clock time of its sample 0, whether
  // that is set (after its first buffer) and kept (after its first tone).
  std::int64_t position_ = 0;
  pc::Nanos base_ = 0;
  bool anchored_ = false;
  bool kept_ = false;
};

}  // namespace quillon::audio
