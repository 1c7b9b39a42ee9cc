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

class PixelScreen {
 public:
  // The picture is drawn at a whole-number scale of the bitmap, the largest
  // whose cells fit the terminal's (8 x 16 cells: each pixel row twice);
  // cells smaller than 8 x 8 get the bitmap shrunk to the screen's cells.
  PixelScreen(PixelProtocol protocol, CellSize cell);

  PixelProtocol protocol() const { return protocol_; }
  CellSize cell() const { return cell_; }
  // The picture's size in pixels.
  int width() const { return width_; }
  int height() const { return height_; }

  // How many rows of graphics cells, from the top, are drawn in pixels; the
  // rest are left to characters. A sixel image on the terminal's last row
  // scrolls the terminal, so that row is never one of them.
  int PixelRows(const Placement& at) const;

  // The bytes that bring the terminal's pixels up to the bitmap (with the
  // mouse driver's cursor inverting its cell, when visible): only the
  // rectangles of cells that changed, each an image placed by moving the
  // cursor to its first cell. The cursor and attributes are saved before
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
  int OutX(int x) const { return (x * width_ + pc::Video::kWidth - 1) / pc::Video::kWidth; }
  int OutY(int y) const { return (y * height_ + pc::Video::kHeight - 1) / pc::Video::kHeight; }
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
