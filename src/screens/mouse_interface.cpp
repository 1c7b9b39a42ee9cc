// The thin layer over the mouse driver: one INT 33h function a procedure.
#include "screens/mouse_interface.hpp"

#include "screens/program.hpp"

namespace quillon {

namespace {

constexpr int kMouseInterrupt = 0x33;
constexpr int kDosInterrupt = 0x21;
// AH 35h asks DOS for an interrupt vector and AL 33h names it; the answer comes back in ES:BX.
constexpr std::int16_t kGetVector33h = 0x3533;

constexpr int kAX = 1, kBX = 2, kCX = 3, kDX = 4, kES = 9;

// The block is local, so whatever the driver returns is dropped; calls that need an answer build
// their own block.
void CallDriver(Program& p, std::int16_t function, std::int16_t cx = 0, std::int16_t dx = 0) {
  RegisterBlock block;
  block.Set(kAX, function);
  block.Set(kCX, cx);
  block.Set(kDX, dx);
  p.rt.Interrupt(kMouseInterrupt, block);
}

}  // namespace

void MouseReset(Program& p, std::int16_t& present, std::int16_t& buttons) {
  RegisterBlock vector;
  vector.Set(kAX, kGetVector33h);
  p.rt.Interrupt(kDosInterrupt, vector);
  // Without a vector the driver is not called, and buttons keeps the caller's value.
  if (vector.Get(kES) == 0 || vector.Get(kBX) == 0) {
    present = 0;
    return;
  }
  RegisterBlock block;
  block.Set(kAX, 0);
  p.rt.Interrupt(kMouseInterrupt, block);
  // An installed driver answers FFFFh, which reads as -1 in a signed word; MouseSetup tests for
  // that.
  present = block.Get(kAX);
  buttons = block.Get(kBX);
}

void MouseShow(Program& p) {
  if (p.mouse.MouseWanted == 0) return;
  CallDriver(p, 1);
}

void MouseHide(Program& p) {
  if (p.mouse.MouseWanted == 0) return;
  CallDriver(p, 2);
}

void MouseRead(Program& p, std::int16_t& buttons, std::int16_t& vertical,
               std::int16_t& horizontal) {
  if (p.mouse.MouseWanted == 0) return;
  // Where no driver answers, the registers come back as they went in: no
  // button, and the position as it was.
  RegisterBlock block;
  block.Set(kAX, 3);
  block.Set(kBX, 0);
  block.Set(kCX, horizontal);
  block.Set(kDX, vertical);
  p.rt.Interrupt(kMouseInterrupt, block);
  buttons = block.Get(kBX);
  vertical = block.Get(kDX);
  horizontal = block.Get(kCX);
}

void MouseSetPosition(Program& p, std::int16_t vertical, std::int16_t horizontal) {
  if (p.mouse.MouseWanted == 0) return;
  // The driver takes the horizontal position in CX and the vertical in DX, the reverse of this
  // parameter order.
  CallDriver(p, 4, horizontal, vertical);
}

void MouseHorizontalRange(Program& p, std::int16_t minimum, std::int16_t maximum) {
  if (p.mouse.MouseWanted == 0) return;
  CallDriver(p, 7, minimum, maximum);
}

void MouseVerticalRange(Program& p, std::int16_t minimum, std::int16_t maximum) {
  if (p.mouse.MouseWanted == 0) return;
  CallDriver(p, 8, minimum, maximum);
}

void MouseSetup(Program& p) {
  MouseState& mouse = p.mouse;
  if (mouse.MouseWanted == 0) return;
  MouseReset(p, mouse.MousePresent, mouse.MouseButtonCount);
  if (mouse.MousePresent != -1) return;
  // The reset restores the driver's default limits, so ranges and position must follow it. A text
  // cell is 8 units each way: 191 / 8 + 1 gives row 24, 624 / 8 + 1 column 79, 170 / 8 + 1 column
  // 22.
  MouseVerticalRange(p, 0, 191);     // rows 1 to 24
  MouseHorizontalRange(p, 16, 624);  // columns 3 to 79
  MouseSetPosition(p, 40, 170);      // row 6, column 22
}

}  // namespace quillon
