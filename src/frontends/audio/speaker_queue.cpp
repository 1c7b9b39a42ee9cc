#include "frontends/audio/speaker_queue.hpp"

#include <algorithm>

namespace quillon::audio {
namespace {

constexpr int kRate = frontends::kSampleRate;

std::int64_t Samples(pc::Nanos t) {
  return static_cast<std::int64_t>(static_cast<__int128>(t) * kRate / pc::kNanosPerSecond);
}
pc::Nanos Time(std::int64_t samples) {
  return static_cast<pc::Nanos>(static_cast<__int128>(samples) * pc::kNanosPerSecond / kRate);
}

}  // namespace

void SpeakerQueue::Add(double frequency_hz, pc::Nanos start, pc::Nanos duration, pc::Nanos now) {
  // Tones still waiting after kStale are stale (the stream stalled or is
  // slow to start).
  std::erase_if(tones_, [now](const Tone& t) { return t.first < 0 && t.start < now - kStale; });
  tones_.push_back({frequency_hz, start, Samples(duration)});
  quiet_from_ = std::max(quiet_from_, start + duration);
  last_end_ = std::max(last_end_, start + duration);
}

void SpeakerQueue::Restart(pc::Nanos now) {
  position_ = 0;
  anchored_ = kept_ = false;
  quiet_from_ = std::max(quiet_from_, now);
}

void SpeakerQueue::Stop() {
  anchored_ = kept_ = false;
  for (Tone& t : tones_) t.first = -1;
}

void SpeakerQueue::KeepOpen(bool keep, pc::Nanos now) {
  // The shorter wait counts from the moment it applies: a menu that comes
  // up after the title's last note keeps the stream for a second more.
  if (keep_open_ && !keep) quiet_from_ = std::max(quiet_from_, now);
  keep_open_ = keep;
}

pc::Nanos SpeakerQueue::stream_time() const {
  return base_ + Time(position_);
}

bool SpeakerQueue::MayClose(pc::Nanos now) const {
  // Closing drops what the device still holds: only once the stream has
  // played the last note (it may run behind the clock after a slow start);
  // a stream that has stopped playing, after kStale more.
  return tones_.empty() && now >= idle_end() &&
         ((anchored_ && stream_time() > last_end_ + kRest) || now >= idle_end() + kStale);
}

void SpeakerQueue::Fill(std::int16_t* out, std::int64_t n, pc::Nanos now) {
  std::fill(out, out + n, std::int16_t{0});
  if (!anchored_ && position_ == 0) {
    // The first buffer is silence: a sound server may play it and then wait
    // for a while before it asks for more (PulseAudio does on a sink that
    // was idle), which would split a note.
    position_ = n;
    return;
  }
  if (!kept_) {
    // Until its first tone the stream is set kLead behind the clock at each
    // buffer, so that a burst of buffers at its start does not leave it
    // ahead. Tones that waited for it keep their spacing: it then starts at
    // the first of them, behind the clock by as much as it came late.
    pc::Nanos first = now - kLead;
    for (const Tone& t : tones_) first = std::min(first, t.start);
    base_ = first - Time(position_);
    anchored_ = true;
  }
  const std::int64_t from = position_, to = position_ + n;
  for (Tone& t : tones_) {
    // A tone whose time the stream has passed already (it came late)
    // starts at once, in full.
    if (t.first < 0) t.first = std::max(Samples(t.start - base_), from);
    kept_ = true;
    if (t.first >= to) continue;
    const std::int64_t a = std::max(t.first, from), b = std::min(t.first + t.count, to);
    for (std::int64_t i = a; i < b; ++i)
      out[i - from] = frontends::SquareSample(t.frequency_hz, i - t.first);
  }
  std::erase_if(tones_, [to](const Tone& t) { return t.first >= 0 && t.first + t.count <= to; });
  position_ = to;
}

}  // namespace quillon::audio
