// A terminal emulator (libvterm) for the tests: it is fed what the program
// writes, keeps the screen, and encodes keys and mouse actions as a real
// terminal would, given the modes the program has set.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillon::test {

struct ScreenCell {
  std::string text;  // UTF-8, " " for an empty cell
  int fg = -1;       // palette index 0..15 (bold on 0..7 counts as bright), -1 default
  int bg = -1;       // palette index, -1 default
  bool reverse = false;
};

class VtScreen {
 public:
  // write: where the encoded input goes (the pty master).
  VtScreen(int rows, int cols, std::function<void(std::string_view)> write);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int cols);

  void Key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void Char(char32_t c, VTermModifier mod = VTERM_MOD_NONE);
  // Rows and columns from 0; button 1 left, 2 middle, 3 right.
  void MouseMove(int row, int col);
  void MouseButton(int button, bool pressed);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  ScreenCell Cell(int row, int col) const;
  // The row's text, trailing blanks kept.
  std::string Row(int row) const;
  std::string Text(int row, int col, int length) const;
  // The whole screen, one line a row (for failure messages).
  std::string Dump() const;

  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  int mouse_mode() const { return mouse_mode_; }  // VTERM_PROP_MOUSE_*
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }

 private:
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user);
  static int OnMoveCursor(VTermPos pos, VTermPos old, int visible, void* user);
  static void OnOutput(const char* s, size_t len, void* user);

  int rows_, cols_;
  std::function<void(std::string_view)> write_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;
  int cursor_row_ = 0, cursor_col_ = 0;
};

}  // namespace quillon::test
