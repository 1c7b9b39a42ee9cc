// The interrupt vector table and the register block of a software interrupt.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace quillon::pc {

struct Registers {
  std::uint16_t flags = 0, ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
};

struct Vector {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  bool null() const { return segment == 0 && offset == 0; }
};

class InterruptTable {
 public:
  using Handler = std::function<void(Registers&)>;

  void Set(int number, Vector v, Handler h);
  void Clear(int number);
  // Leaves what stands behind a vector to be decided on its first use:
  // decide runs once, before the vector is first read or called (or
  // Resolve'd), and may Set it.
  void Defer(int number, std::function<void()> decide);
  // Runs the vector's deferred decision now, if it has not run.
  void Resolve(int number) const;
  Vector Get(int number) const {
    Resolve(number);
    return vectors_[number & 0xFF];
  }
  // Calls the handler behind the vector. A null vector calls nothing and
  // returns false; a vector with no handler of ours behaves like an IRET.
  bool Call(int number, Registers& r) const;

 private:
  std::array<Vector, 256> vectors_{};
  std::array<Handler, 256> handlers_{};
  // Deciding is a first use as seen from outside, whoever asks first.
  mutable std::array<std::function<void()>, 256> deferred_{};
};

// Installs the DOS services the program uses: INT 21h function 35h (get
// interrupt vector: ES:BX of the vector in AL).
void InstallDos(InterruptTable& table);

}  // namespace quillon::pc
