/*
 * Drains typed-ahead keys by polling Inkey until it returns empty.
 */
#include "screens/keyboard.hpp"

#include "screens/program.hpp"

namespace quillon {

void FlushKeyboard(Program& p) {
  while (!p.rt.Inkey().empty()) {
  }
}

}  // namespace quillon
