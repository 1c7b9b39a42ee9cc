// Where the user's input enters the machine: every key a front end queues
// and every pointer move and button it gives the mouse driver passes a tap
// first, if one is set. The host side uses it for its own keys (which the
// program then never sees) and to record a run.
#pragma once

#include <string>

namespace quillon::pc {

class InputTap {
 public:
  virtual ~InputTap() = default;
  // A PC key string on its way into the keyboard queue. True: the host has
  // taken the key, and it is not queued.
  virtual bool Key(const std::string& key) = 0;
  // The pointer moved to x, y (driver units, before the driver confines it).
  virtual void Move(int x, int y) = 0;
  // Buttons (a mask: 1 left, 2 right, 4 middle) went down or up.
  virtual void Press(int mask) = 0;
  virtual void Release(int mask) = 0;
};

}  // namespace quillon::pc
