/*
 * Translates script key names to PC key strings and back. PcKeyByName tries the forms in turn,
 * from a single character down to code: and ext: numbers, and PcKeyName picks a spelling that
 * PcKeyByName reads. Both walk one table and build the strings to return or compare with PcKey, so
 * the codes themselves stand only in the header.
 */
#include "frontends/common/keys.hpp"

#include <cctype>

namespace quillon::frontends {
namespace {

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

struct KeyName {
  std::string_view name;
  Key key;
};

// PcKeyName takes the first row that matches, so ENTER must stay ahead of RETURN to be the name
// given back. Names are in capitals because PcKeyByName compares them with capitalised input.
constexpr KeyName kKeyNames[] = {
    {"ENTER", Key::kEnter},
    {"RETURN", Key::kEnter},
    {"ESC", Key::kEscape},
    {"TAB", Key::kTab},
    {"BACKSPACE", Key::kBackspace},
    {"UP", Key::kUp},
    {"DOWN", Key::kDown},
    {"LEFT", Key::kLeft},
    {"RIGHT", Key::kRight},
    {"HOME", Key::kHome},
    {"END", Key::kEnd},
    {"PGUP", Key::kPageUp},
    {"PGDN", Key::kPageDown},
    {"INS", Key::kInsert},
    {"DEL", Key::kDelete},
};

}  // namespace

bool ParseDecimal(std::string_view s, int& out) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow. On failure out keeps its old value.
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::optional<std::string> PcKeyByName(std::string_view name) {
  // Returned before the capitals are made, so "a" and "A" stay different keys.
  if (name.size() == 1) return std::string(name);
  const std::string n = UpperAscii(name);
  if (n == "SPACE") return std::string(" ");
  for (const KeyName& k : kKeyNames)
    if (n == k.name) return PcKey(k.key);
  int v = 0;
  if (n.size() >= 2 && n[0] == 'F' && ParseDecimal(std::string_view(n).substr(1), v) && v >= 1 &&
      v <= 10)
    return PcKey(static_cast<Key>(static_cast<int>(Key::kF1) + v - 1));
  // Letters only: Alt with a digit has no name in a script.
  if (n.size() == 5 && n.rfind("ALT+", 0) == 0 && pc::scan::AltLetter(n[4]) != 0)
    return PcAltKey(n[4]);
  if (n.rfind("CODE:", 0) == 0 && ParseDecimal(std::string_view(n).substr(5), v) && v <= 255)
    return std::string(1, static_cast<char>(v));
  if (n.rfind("EXT:", 0) == 0 && ParseDecimal(std::string_view(n).substr(4), v) && v <= 255)
    return pc::ExtendedKey(static_cast<unsigned char>(v));
  return std::nullopt;
}

std::string PcKeyName(std::string_view key) {
  const unsigned char first = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  // "#" begins a comment in a script, and blanks part its words.
  if (key.size() == 1 && first > ' ' && first < 127 && first != '#') return std::string(key);
  if (key == " ") return "SPACE";
  for (const KeyName& k : kKeyNames)
    if (key == PcKey(k.key)) return std::string(k.name);
  // Only unmodified keys are compared here; Alt+F1, code 0 and 104, falls through to "ext:104".
  for (int f = 1; f <= 10; ++f)
    if (key == PcKey(static_cast<Key>(static_cast<int>(Key::kF1) + f - 1)))
      return "F" + std::to_string(f);
  if (key.size() == 2 && first == 0)
    return "ext:" + std::to_string(static_cast<unsigned char>(key[1]));
  return "code:" + std::to_string(first);
}

}  // namespace quillon::frontends
