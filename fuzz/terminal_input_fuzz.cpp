// The terminal input decoding: what ncurses hands over (characters and key
// codes, in batches, with xterm mouse reports spread over them) turned into
// PC key strings, mouse changes, break and suspend.
//
// Input layout, repeated: one control byte (bit 0: a key code rather than a
// character; bit 1: a wide value; bit 7: the batch ends after this item),
// then the value, one byte or (wide) three bytes, little-endian. Checked: the
// decoder gives no more items than it was given, every key string is one
// character or code 0 and a scan code, and mouse buttons are within the
// driver's three.
#include <cstdint>
#include <cstdlib>
#include <variant>
#include <vector>

#include "check.hpp"
#include "frontends/terminal/input_decoder.hpp"

namespace {

using quillon::terminal::InputOut;
using quillon::terminal::KeyOut;
using quillon::terminal::MouseOut;
using quillon::terminal::RawInput;

void CheckKey(const std::string& key) {
  FUZZ_CHECK(key.size() == 1 || (key.size() == 2 && key[0] == '\0'));
}

void CheckOutput(const std::vector<InputOut>& out) {
  for (const InputOut& o : out) {
    if (const auto* k = std::get_if<KeyOut>(&o)) CheckKey(k->key);
    if (const auto* m = std::get_if<MouseOut>(&o)) {
      FUZZ_CHECK(m->pressed >= 0 && m->pressed <= 7 && m->released >= 0 && m->released <= 7);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::terminal::InputDecoder decoder;
  std::vector<RawInput> batch;
  std::size_t items = 0, outputs = 0;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t control = data[i++];
    const std::size_t width = control & 2 ? 3 : 1;
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < width && i < size; ++k)
      value |= std::uint32_t{data[i++]} << (8 * k);
    RawInput in;
    in.kind = control & 1 ? RawInput::Kind::kKey : RawInput::Kind::kChar;
    in.value = value;
    batch.push_back(in);
    ++items;
    if (in.kind == RawInput::Kind::kKey) {
      const std::string key = quillon::terminal::PcKeyOfCursesKey(value);
      if (!key.empty()) CheckKey(key);
    } else {
      const std::string key = quillon::terminal::PcKeyOfChar(value);
      if (!key.empty()) CheckKey(key);
    }
    if (control & 0x80 || i >= size) {
      const std::vector<InputOut> out = decoder.Decode(batch);
      CheckOutput(out);
      outputs += out.size();
      FUZZ_CHECK(outputs <= items);  // nothing comes out of nothing
      batch.clear();
    }
  }
  return 0;
}
