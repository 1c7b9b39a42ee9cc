// The BIOS keyboard queue: PC key strings, one character, or two for an
// extended key (code 0, then the scan code).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "pc/input_tap.hpp"

namespace quillon::pc {

// The key string of an extended key: code 0, then the scan code.
inline std::string ExtendedKey(unsigned char scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

class Keyboard {
 public:
  // Like the BIOS buffer the queue holds 15 keys; further keys are dropped.
  static constexpr std::size_t kCapacity = 15;

  // Queues one key string (1 or 2 bytes) from a front end, once the tap has
  // seen it; returns false when the queue is full. A key the tap takes counts
  // as queued.
  bool Push(std::string key);
  bool PushChar(char c) { return Push(std::string(1, c)); }
  bool PushExtended(unsigned char scan) { return Push(ExtendedKey(scan)); }
  // Removes and returns the next key, or "" when none waits.
  std::string Pop();
  // Removes one character only: an extended key yields code 0 now and leaves
  // its scan code as a one-character key at the front. -1 when empty.
  int PopChar();
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  void Clear() { keys_.clear(); }
  // nullptr: no tap.
  void SetTap(InputTap* tap) { tap_ = tap; }

 private:
  InputTap* tap_ = nullptr;
  std::deque<std::string> keys_;
};

// PC scan codes of the keys the front ends translate.
namespace scan {
inline constexpr unsigned char kF1 = 59;  // F1..F10 are 59..68
inline constexpr unsigned char kHome = 71;
inline constexpr unsigned char kUp = 72;
inline constexpr unsigned char kPgUp = 73;
inline constexpr unsigned char kLeft = 75;
inline constexpr unsigned char kRight = 77;
inline constexpr unsigned char kEnd = 79;
inline constexpr unsigned char kDown = 80;
inline constexpr unsigned char kPgDn = 81;
inline constexpr unsigned char kIns = 82;
inline constexpr unsigned char kDel = 83;
// The scan code of Alt plus a letter ('a'..'z' or 'A'..'Z'), or 0.
unsigned char AltLetter(char letter);
}  // namespace scan

}  // namespace quillon::pc
