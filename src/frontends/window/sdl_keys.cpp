/*
 * Splits keyboard input into two streams that must not overlap: key presses become PC key strings,
 * and text events become code page 437 characters. A press that yields no key is expected to
 * arrive as text, while swallow_text marks one whose text has to be ignored. HostKeyOf looks at
 * the same presses separately and keeps no state, so it has to be asked before a press is
 * translated for the program.
 */
#include "frontends/window/sdl_keys.hpp"

#include "frontends/common/keys.hpp"
#include "pc/cp437.hpp"

namespace quillon::window {
namespace {

using frontends::Key;
using frontends::PcKey;

std::optional<Key> NamedKey(SDL_Keycode sym, bool shift) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::kEnter;
    case SDLK_ESCAPE:
      return Key::kEscape;
    case SDLK_BACKSPACE:
      return Key::kBackspace;
    case SDLK_TAB:
      return shift ? Key::kShiftTab : Key::kTab;
    case SDLK_UP:
      return Key::kUp;
    case SDLK_DOWN:
      return Key::kDown;
    case SDLK_LEFT:
      return Key::kLeft;
    case SDLK_RIGHT:
      return Key::kRight;
    case SDLK_HOME:
      return Key::kHome;
    case SDLK_END:
      return Key::kEnd;
    case SDLK_PAGEUP:
      return Key::kPageUp;
    case SDLK_PAGEDOWN:
      return Key::kPageDown;
    case SDLK_INSERT:
      return Key::kInsert;
    case SDLK_DELETE:
      return Key::kDelete;
    case SDLK_F11:
      return Key::kF11;
    case SDLK_F12:
      return Key::kF12;
    default:
      break;
  }
  // F1 to F10 are consecutive in both enumerations, so the offset carries over: SDLK_F3 is kF1 +
  // 2.
  if (sym >= SDLK_F1 && sym <= SDLK_F10)
    return static_cast<Key>(static_cast<int>(Key::kF1) + (sym - SDLK_F1));
  return std::nullopt;
}

// The keypad without Num Lock, as a PC keyboard has it.
std::optional<Key> KeypadKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_8:
      return Key::kUp;
    case SDLK_KP_2:
      return Key::kDown;
    case SDLK_KP_4:
      return Key::kLeft;
    case SDLK_KP_6:
      return Key::kRight;
    case SDLK_KP_7:
      return Key::kHome;
    case SDLK_KP_1:
      return Key::kEnd;
    case SDLK_KP_9:
      return Key::kPageUp;
    case SDLK_KP_3:
      return Key::kPageDown;
    case SDLK_KP_0:
      return Key::kInsert;
    case SDLK_KP_PERIOD:
      return Key::kDelete;
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyDown TranslateKeyDown(const SDL_Keysym& keysym) {
  KeyDown out;
  const SDL_Keycode sym = keysym.sym;
  const bool alt = (keysym.mod & KMOD_ALT) != 0;
  const bool ctrl = (keysym.mod & KMOD_CTRL) != 0;
  const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
  const bool printable = sym >= SDLK_SPACE && sym < SDLK_DELETE;
  // With both held, Alt wins. The text is swallowed even if the table has no key for the
  // combination.
  if (printable && (alt || ctrl)) {
    out.swallow_text = true;
    const char c = static_cast<char>(sym);
    out.key = alt ? frontends::PcAltKey(c) : frontends::PcCtrlKey(c);
    return out;
  }
  if (const auto named = NamedKey(sym, shift)) {
    out.key = PcKey(*named, frontends::Mods{shift, ctrl, alt});
    return out;
  }
  // With Num Lock on, the result stays empty and the digit comes as text. With it off, any text
  // for the press would add a digit to the cursor movement, hence the swallow.
  if ((keysym.mod & KMOD_NUM) == 0) {
    if (const auto pad = KeypadKey(sym)) {
      out.key = PcKey(*pad);
      out.swallow_text = true;
    }
  }
  return out;
}

HostKey HostKeyOf(const SDL_Keysym& k) {
  const bool alt_enter =
      (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0;
  // F11 with a modifier is not a host key and still reaches the program through NamedKey.
  const bool f11 = k.sym == SDLK_F11 && (k.mod & (KMOD_ALT | KMOD_CTRL | KMOD_SHIFT)) == 0;
  if (alt_enter || f11) return HostKey::kFullScreen;
  if ((k.mod & KMOD_CTRL) != 0 && (k.sym == SDLK_c || k.sym == SDLK_PAUSE)) return HostKey::kBreak;
  return HostKey::kNone;
}

std::vector<char> TranslateText(const char* utf8) {
  std::vector<char> out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s != 0) {
    char32_t cp = 0;
    int extra = 0;
    if (*s < 0x80) {
      cp = *s;
    } else if ((*s & 0xE0) == 0xC0) {
      cp = *s & 0x1F;
      extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
      cp = *s & 0x0F;
      extra = 2;
    } else if ((*s & 0xF8) == 0xF0) {
      cp = *s & 0x07;
      extra = 3;
    } else {
      ++s;  // a stray continuation byte
      continue;
    }
    ++s;
    bool ok = true;
    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9. The
    // terminating zero fails the test too, so a sequence cut short never reads past the end.
    for (int i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = cp << 6 | (*s & 0x3F);
    }
    // s still points at the byte that broke the sequence, so that byte is decoded afresh: E2 41
    // loses E2 but keeps the A.
    if (!ok) continue;
    // Control characters arrive as key presses, not as text.
    if (cp < 0x20 || cp == 0x7F) continue;
    const int code = pc::UnicodeToCp437(cp);
    if (code > 0) out.push_back(static_cast<char>(code));
  }
  return out;
}

}  // namespace quillon::window
