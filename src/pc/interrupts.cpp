/*
 * Keeps an address and a handler for each of 256 interrupt numbers, plus an optional decision held
 * back until first use. Reading and calling both settle that decision first, so either sees its
 * outcome. Numbers are masked to their low 8 bits throughout.
 */
#include "pc/interrupts.hpp"

#include <utility>

namespace quillon::pc {

void InterruptTable::Set(int number, Vector v, Handler h) {
  vectors_[number & 0xFF] = v;
  handlers_[number & 0xFF] = std::move(h);
}

void InterruptTable::Clear(int number) {
  Set(number, Vector{}, nullptr);
}

void InterruptTable::Defer(int number, std::function<void()> decide) {
  deferred_[number & 0xFF] = std::move(decide);
}

void InterruptTable::Resolve(int number) const {
  // Taken out first: the decision may read the vector itself.
  if (std::function<void()> decide = std::exchange(deferred_[number & 0xFF], nullptr)) decide();
}

bool InterruptTable::Call(int number, Registers& r) const {
  Resolve(number);
  if (vectors_[number & 0xFF].null()) return false;
  if (const Handler& h = handlers_[number & 0xFF]) h(r);
  return true;
}

void InstallDos(InterruptTable& table) {
  // The handler holds a reference to the table, so the table must stay in place while it is
  // installed.
  table.Set(0x21, Vector{0x0070, 0x0200}, [&table](Registers& r) {
    if ((r.ax >> 8) == 0x35) {
      const Vector v = table.Get(r.ax & 0xFF);
      r.es = v.segment;
      r.bx = v.offset;
    }
  });
}

}  // namespace quillon::pc
