/*
 * Queues key strings first in, first out, with the tap and the capacity limit applied on the way
 * in. Keys leave whole or one character at a time.
 */
#include "pc/keyboard.hpp"

namespace quillon::pc {

bool Keyboard::Push(std::string key) {
  if (key.empty() || key.size() > 2) return false;
  // Asked before the capacity test, so the tap sees a key even when the queue is full.
  if (tap_ != nullptr && tap_->Key(key)) return true;
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(std::move(key));
  return true;
}

std::string Keyboard::Pop() {
  if (keys_.empty()) return {};
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

int Keyboard::PopChar() {
  if (keys_.empty()) return -1;
  std::string& k = keys_.front();
  // The unsigned cast keeps codes 128 to 255 apart from the -1 for an empty queue.
  const int c = static_cast<unsigned char>(k[0]);
  if (k.size() == 2) {
    k.erase(0, 1);
  } else {
    keys_.pop_front();
  }
  return c;
}

namespace scan {
unsigned char AltLetter(char letter) {
  // Scan codes of the letter keys in keyboard order.
  static constexpr unsigned char kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                 36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                 31, 20, 22, 47, 17, 45, 21, 44};
  if (letter >= 'a' && letter <= 'z') return kLetters[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kLetters[letter - 'A'];
  return 0;
}
}  // namespace scan

}  // namespace quillon::pc
