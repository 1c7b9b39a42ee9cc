/*
 * Packs each font glyph into a 64-bit key once, on the first lookup, and finds a cell's character
 * by hashing its rows packed the same way.
 */
#include "frontends/common/glyphs.hpp"

#include <unordered_map>

#include "pc/cp437.hpp"
#include "pc/font.hpp"

namespace quillon::frontends {
namespace {

// The first row lands in the top byte: a cell lit only in its last row, as 0xFF, packs to 0xFF.
std::uint64_t Pack(const std::uint8_t* rows) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | rows[i];
  return v;
}

// Glyph bits to character, filled in order of preference: the first code
// of a glyph keeps it.
const std::unordered_map<std::uint64_t, char32_t>& GlyphTable() {
  static const std::unordered_map<std::uint64_t, char32_t> table = [] {
    std::unordered_map<std::uint64_t, char32_t> t;
    const auto& font = pc::Font8x8();
    const auto add = [&](int code) {
      // emplace leaves an existing key alone, so the order of the calls below settles which code a
      // shared glyph reads as.
      t.emplace(Pack(&font[static_cast<std::size_t>(code * pc::kGlyphHeight)]),
                code == 0 ? U' ' : pc::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    };
    for (int c = 0x20; c < 0x7F; ++c) add(c);
    for (int c = 0x80; c < 0x100; ++c) add(c);
    for (int c = 0x01; c < 0x20; ++c) add(c);
    add(0x7F);
    add(0x00);
    return t;
  }();
  return table;
}

}  // namespace

std::optional<char32_t> GlyphCharacter(const std::array<std::uint8_t, 8>& rows) {
  const auto& table = GlyphTable();
  if (const auto it = table.find(Pack(rows.data())); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace quillon::frontends
