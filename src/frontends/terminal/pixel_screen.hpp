// Graphics mode in true pixels on a terminal that shows images (sixel or
// the kitty protocol): the 640 x 200 bitmap drawn over the cells the screen
// occupies, and after that only the parts that change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontends/common/presentation.hpp"
#include "frontends/terminal/cell_view.hpp"
#include "frontends/terminal/graphics_probe.hpp"
#include "frontends/terminal/screen_place.hpp"
#include "pc/video.hpp"

namespace quillon::terminal {

enum class PixelProtocol { kSixel, kKitty };

struct CellSize {
  int width = 8;
  int height = 16;
};

// The smallest cell that keeps every letter readable when the picture's
// 8 x 8 cells are shrunk into it: three quarters of a letter's columns and
// all its rows. Smaller cells get graphics mode in braille.
inline constexpr CellSize kSmallestPixelCell{6, 8};
bool Readable(CellSize cell);

// The grey levels a picture shrunk into cells that are no whole multiple of
// 8 x 8 is drawn in (a sixel terminal may have no more colour registers).
inline constexpr int kGreyLevels = 16;
// The level (0 dark .. kGreyLevels - 1 full) of a pixel covered to grey
// (0 .. 255) by lit pixels of the bitmap.
inline int GreyLevel(int grey) {
  return (grey * (kGreyLevels - 1) + 127) / 255;
}
// The terminal's colour of a level, 0xRRGGBB: a whole percentage of full
// white, as a sixel colour is given, so that both protocols show the same.
inline std::uint32_t GreyColour(int level) {
  const int percent = (100 * level + (kGreyLevels - 1) / 2) / (kGreyLevels - 1);
  const std::uint32_t v = static_cast<std::uint32_t>((percent * 255 + 50) / 100);
  return v << 16 | v << 8 | v;
}

class PixelScreen {
 public:
  // Each 8 x 8 cell of the bitmap is drawn over exactly one terminal cell,
  // so the picture covers the screen's 80 x 25 cells and a letter its own
  // cell: at whole multiples where the cell is a whole multiple of 8 x 8
  // (8 x 16: each pixel row twice), area-weighted in grey levels
  // otherwise, no pixel row or column of the bitmap ever left out.
  PixelScreen(PixelProtocol protocol, CellSize cell);

  PixelProtocol protocol() const { return protocol_; }
  CellSize cell() const { return cell_; }
  // The picture's size in pixels.
  int width() const { return width_; }
  int height() const { return height_; }

  // How many rows of graphics cells, from the top, are drawn in pixels; the
  // rest are left to characters. A sixel image on the terminal's last row
  // scrolls the terminal, so that row is never one of them; cells too small
  // to keep the letters readable (after a change of font) have none.
  int PixelRows(const Placement& at) const;

  // The bytes that bring the terminal's pixels up to the bitmap (with the
  // mouse driver's cursor inverting its cell, when visible): only the
  // rectangles of cells that changed, each an image of whole cells that
  // paints every one of its pixels, placed by moving the cursor to its
  // first cell. The cursor and attributes are saved before
  // and restored after. Empty when nothing changed. changes: what the
  // presentation core found since the update before (every cell after
  // this screen forgot what it sent).
  std::string Update(const pc::Video& video, const frontends::ScreenChanges& changes,
                     const Placement& at);

  // After a change of the window's size (fd: the terminal): where the
  // pixel size of the window tells of another cell size than before (the
  // font changed), the picture takes the new size from the next update.
  void FollowWindow(int fd);

  // The terminal has been cleared: every cell dark, no image.
  void Forget();
  // Anything lit is on the terminal (or an image is kept there).
  bool shown() const;
  // The bytes that take the images off before a text screen (the kitty
  // protocol's); sixel pixels go with the cells, when they are cleared.
  std::string Remove();

 private:
  // The terminal's colour levels of the cell (row, col) of bitmap (as sent_
  // and wanted_ hold it), cell_.width x cell_.height, into out at stride.
  void CellLevels(const std::vector<std::uint8_t>& bitmap, int row, int col, std::uint8_t* out,
                  int stride) const;
  std::string Piece(int row0, int row1, int col0, int col1, const Placement& at);
  // Brings wanted_ up to the bitmap in the cell (row, col); true when it
  // differs from what was sent there.
  bool Want(const pc::Video& video, const frontends::MouseCursor& mouse, int row, int col);

  PixelProtocol protocol_;
  CellSize cell_;
  int width_ = 0, height_ = 0;
  // The bitmap as the terminal shows it, one byte a pixel (1 lit), and as
  // it should be.
  std::vector<std::uint8_t> sent_, wanted_;
  std::size_t wanted_lit_ = 0;  // lit pixels in wanted_
  bool want_all_ = true;        // every cell to be looked at in the next update
  Placement placed_{};
  CellSize window_cell_{0, 0};  // the cell by the window's pixel size when last looked at
  bool told_small_ = false;     // the switch to braille has been told
  std::uint32_t next_image_ = 1;
  int images_ = 0;    // kitty images on the terminal
  bool lit_ = false;  // lit pixels sent since the terminal was last cleared
};

struct GraphicsSetup {
  std::unique_ptr<PixelScreen> pixels;  // nullptr: graphics mode in characters
  GraphicsStyle style = GraphicsStyle::kBraille;
  std::vector<RawInput> typed;  // keys that came while the answers were awaited
  bool answers_late = false;    // some answers may still come
};

// Asks the terminal (in its program modes, on in_fd and out_fd) what it
// shows, as far as the choice needs to know, and waits for the answers up to
// timeout_ms: text_style is the style of characters for this terminal when
// the choice leaves it open.
GraphicsSetup SetUpGraphics(GraphicsChoice choice, const std::string& term, int in_fd, int out_fd,
                            GraphicsStyle text_style, int timeout_ms);

}  // namespace quillon::terminal
