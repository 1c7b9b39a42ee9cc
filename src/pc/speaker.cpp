/*
 * Turns a music string into a list of timed notes and works out the pitch the timer chip can give.
 * ParseMusic reads a letter at a time, with its number from ReadNumber; tempo and length hold for
 * the notes after them until changed.
 */
#include "pc/speaker.hpp"

#include <cctype>
#include <cmath>

#include "pc/error.hpp"
#include "pc/exact_math.hpp"

namespace quillon::pc {
namespace {

int ReadNumber(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
    throw RuntimeError(err::kIllegalFunctionCall);
  long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i] - '0');
    // Stops long digit strings before v can overflow; the callers apply the narrower ranges.
    if (v > 100000) throw RuntimeError(err::kIllegalFunctionCall);
    ++i;
  }
  return static_cast<int>(v);
}

}  // namespace

double NoteFrequency(int n) {
  // Note 34 is the A of 440 Hz; note 84 (B, 7902 Hz ideal) becomes about 7.95 kHz.
  const double ideal = 440.0 * SemitoneRatio(n - 34);
  // Rounding the divisor down puts the pitch at or above the ideal one.
  const double divisor = std::floor(static_cast<double>(kPitHz) / ideal);
  return static_cast<double>(kPitHz) / divisor;
}

std::vector<Note> ParseMusic(std::string_view s) {
  std::vector<Note> notes;
  int tempo = 120, length = 4;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    const int v = (c == 'T' || c == 'L' || c == 'N') ? ReadNumber(s, i) : -1;
    switch (c) {
      case 'T':
        if (v < 32 || v > 255) throw RuntimeError(err::kIllegalFunctionCall);
        tempo = v;
        break;
      case 'L':
        if (v < 1 || v > 64) throw RuntimeError(err::kIllegalFunctionCall);
        length = v;
        break;
      case 'N': {
        if (v > 84) throw RuntimeError(err::kIllegalFunctionCall);
        // A note lasts 240 / (tempo x length) seconds.
        const Nanos whole = 240 * kNanosPerSecond / (static_cast<Nanos>(tempo) * length);
        Note note;
        note.frequency_hz = v == 0 ? 0.0 : NoteFrequency(v);
        note.sounding = v == 0 ? 0 : whole * 7 / 8;
        // Subtracting, rather than taking an eighth, keeps the two parts adding up to whole
        // despite rounding.
        note.silent = whole - note.sounding;
        notes.push_back(note);
        break;
      }
      default:
        throw RuntimeError(err::kIllegalFunctionCall);
    }
  }
  return notes;
}

}  // namespace quillon::pc
