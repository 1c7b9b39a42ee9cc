// The turtle-string plotter over any text, on the 640 x 200 screen.
//
// Checked against a plain reading of the command set: the plot ends, the pen
// ends where the sum of the segments puts it, a value outside 16 bits is
// error 6 and nothing else goes wrong. Characters at a command position that
// are no command are skipped; an M without a comma takes the rest as its x
// text and ends the plot.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/frontend_kind.hpp"
#include "app/session.hpp"
#include "check.hpp"
#include "services/runtime.hpp"
#include "services/text.hpp"
#include "title/title_sequence.hpp"

namespace {

char UpperAt(std::string_view s, std::size_t i) {
  const char c = s[i];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The end of a number text from i: the first character of code 65 or more.
std::size_t NumberEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 65) ++i;
  return i;
}

// Value of a number text, rounded, or false when it leaves 16 bits.
bool Value(std::string_view s, int sign, long& out) {
  const double v = sign * quillon::Val(s);
  if (!(v >= -32768.5 && v < 32767.5)) return false;
  const double r = std::nearbyint(v);
  if (r < -32768 || r > 32767) return false;
  out = static_cast<long>(r);
  return true;
}

// Where the pen ends, or false for an overflow.
bool PenAfter(std::string_view s, long& x, long& y) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (UpperAt(s, i) == 'B') ++i;
    if (i >= s.size()) return true;  // a B at the end: a point
    const char c = UpperAt(s, i);
    long dx = 0, dy = 0;
    if (c == 'U' || c == 'D' || c == 'L' || c == 'R') {
      const std::size_t end = NumberEnd(s, i + 1);
      long v = 0;
      if (!Value(s.substr(i + 1, end - i - 1), c == 'U' || c == 'L' ? -1 : 1, v)) return false;
      (c == 'U' || c == 'D' ? dy : dx) = v;
      i = end;
    } else if (c == 'M') {
      const std::size_t comma = s.find(',', i + 1);
      if (comma == std::string_view::npos) {
        if (!Value(s.substr(i + 1), 1, dx)) return false;
        i = s.size();
      } else {
        const std::size_t end = NumberEnd(s, comma + 1);
        if (!Value(s.substr(i + 1, comma - i - 1), 1, dx) ||
            !Value(s.substr(comma + 1, end - comma - 1), 1, dy))
          return false;
        i = end;
      }
    } else {
      ++i;  // no command: skipped
      continue;
    }
    x += dx;
    y += dy;
  }
  return true;
}

struct World {
  World() {
    rt.Screen(2);
    rt.Window(0, 0, 639, 199);
  }
  quillon::Session session{{}, quillon::HeadlessKind()};
  quillon::Runtime& rt = session.runtime();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World w;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  w.rt.PSet(320, 100);
  long x = 320, y = 100;
  const bool fits = PenAfter(text, x, y);
  try {
    quillon::PlotTurtleString(w.rt, text);
  } catch (const quillon::pc::RuntimeError& e) {
    FUZZ_CHECK(e.number() == 6 && !fits);
    return 0;
  }
  FUZZ_CHECK(fits);
  FUZZ_CHECK(w.rt.pen_x() == x && w.rt.pen_y() == y);
  return 0;
}
