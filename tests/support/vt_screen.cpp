/*
 * Wraps a libvterm terminal so that tests can feed it output and look at the resulting screen.
 * Bytes given to Feed change the cells, which Cell reads on demand and Text, Row and Dump build
 * on; cursor and mode changes arrive through callbacks and are kept in members. Key and mouse
 * calls go the other way: libvterm encodes them and OnOutput hands the bytes to write_.
 */
#include "vt_screen.hpp"

#include "pc/cp437.hpp"

namespace quillon::test {

VtScreen::VtScreen(int rows, int cols, std::function<void(std::string_view)> write)
    : rows_(rows), cols_(cols), write_(std::move(write)) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtScreen::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table and to the object, so both must stay where they are
  // as long as vt_ lives.
  callbacks_.settermprop = &VtScreen::OnTermProp;
  callbacks_.movecursor = &VtScreen::OnMoveCursor;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset comes after the callbacks are set, so the initial modes it announces reach
  // OnTermProp.
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() {
  vterm_free(vt_);
}

void VtScreen::Feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtScreen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
}

void VtScreen::Key(VTermKey key, VTermModifier mod) {
  vterm_keyboard_key(vt_, key, mod);
}
void VtScreen::Char(char32_t c, VTermModifier mod) {
  vterm_keyboard_unichar(vt_, c, mod);
}
void VtScreen::MouseMove(int row, int col) {
  vterm_mouse_move(vt_, row, col, VTERM_MOD_NONE);
}
// Takes no position: libvterm reports the button at the place of the last MouseMove.
void VtScreen::MouseButton(int button, bool pressed) {
  vterm_mouse_button(vt_, button, pressed, VTERM_MOD_NONE);
}

ScreenCell VtScreen::Cell(int row, int col) const {
  VTermScreenCell c{};
  ScreenCell out;
  // A position off the screen gives the default cell, whose text is empty, not a space.
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
    out.text += pc::Utf8(c.chars[i]);
  if (out.text.empty()) out.text = " ";
  if (VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) {
    out.fg = c.fg.indexed.idx;
    // Bold red, index 1, becomes 9; indexes from 8 up stay as they are.
    if (c.attrs.bold && out.fg < 8) out.fg += 8;
  }
  if (VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) out.bg = c.bg.indexed.idx;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string VtScreen::Text(int row, int col, int length) const {
  std::string s;
  // Clipped at the right edge: 5 cells from column 78 of 80 give two.
  for (int c = col; c < col + length && c < cols_; ++c) s += Cell(row, c).text;
  return s;
}

std::string VtScreen::Row(int row) const {
  return Text(row, 0, cols_);
}

std::string VtScreen::Dump() const {
  std::string s;
  for (int r = 0; r < rows_; ++r) s += Row(r) + "\n";
  return s;
}

int VtScreen::OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = val->boolean;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = val->boolean;
      break;
    case VTERM_PROP_MOUSE:
      self->mouse_mode_ = val->number;
      break;
    default:
      break;
  }
  return 1;
}

int VtScreen::OnMoveCursor(VTermPos pos, VTermPos, int, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  self->cursor_row_ = pos.row;
  self->cursor_col_ = pos.col;
  return 1;
}

void VtScreen::OnOutput(const char* s, size_t len, void* user) {
  static_cast<VtScreen*>(user)->write_(std::string_view(s, len));
}

}  // namespace quillon::test
