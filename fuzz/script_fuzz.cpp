// The headless script parser on any text: it parses or throws ScriptError,
// never anything else, and every event it gives is in range: times from 0
// to 1000000 seconds, pointer positions from 0 to 32767 driver units,
// button masks of one button.
#include <cstdint>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "frontends/headless/script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<quillon::headless::Event> events;
  try {
    events = quillon::headless::ParseScript(text);
  } catch (const quillon::headless::ScriptError&) {
    return 0;
  }
  for (const auto& e : events) {
    FUZZ_CHECK(e.time >= 0 && e.time <= 1'000'000 * quillon::pc::kNanosPerSecond);
    if (const auto* m = std::get_if<quillon::headless::MoveAction>(&e.action)) {
      FUZZ_CHECK(m->x >= 0 && m->x <= 32767 && m->y >= 0 && m->y <= 32767);
    } else if (const auto* p = std::get_if<quillon::headless::PressAction>(&e.action)) {
      FUZZ_CHECK(p->mask == 1 || p->mask == 2 || p->mask == 4);
    } else if (const auto* r = std::get_if<quillon::headless::ReleaseAction>(&e.action)) {
      FUZZ_CHECK(r->mask == 1 || r->mask == 2 || r->mask == 4);
    } else if (const auto* k = std::get_if<quillon::headless::KeyAction>(&e.action)) {
      FUZZ_CHECK(!k->key.empty() && k->key.size() <= 2);
    }
  }
  return 0;
}
