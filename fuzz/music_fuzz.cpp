// The music-string parser over any text.
//
// Checked: a string is either refused with error 5 or gives notes that each
// last a positive time, of which the first 7/8 sound (nothing for a rest),
// at a frequency the timer chip can make for notes 1 to 84.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "check.hpp"
#include "pc/error.hpp"
#include "pc/speaker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view music(reinterpret_cast<const char*>(data), size);
  try {
    const auto notes = quillon::pc::ParseMusic(music);
    FUZZ_CHECK(notes.size() <= size);
    for (const quillon::pc::Note& n : notes) {
      FUZZ_CHECK(n.length() > 0);
      // The longest note: tempo 32, length 1, 7.5 seconds.
      FUZZ_CHECK(n.length() <= 7'500'000'000);
      if (n.frequency_hz == 0) {
        FUZZ_CHECK(n.sounding == 0);
      } else {
        FUZZ_CHECK(n.sounding > 0 && n.silent > 0 && n.sounding <= 7 * n.length() / 8);
        FUZZ_CHECK(n.frequency_hz >= 18.2 && n.frequency_hz <= 8000);
      }
    }
  } catch (const quillon::pc::RuntimeError& e) {
    FUZZ_CHECK(e.number() == 5);
  }
  return 0;
}
