// A sixel terminal for the tests: libvterm keeps the text and the cursor,
// this keeps the pixels. Sixel images are painted where the cursor stands;
// erasing the display, a line or characters erases their pixels; the
// questions a program asks about graphics are answered as a VT340-like
// terminal answers them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vt_screen.hpp"

namespace quillon::test {

class PixelTerminal {
 public:
  struct Options {
    int cell_width = 8, cell_height = 16;
    // Where answers go (the pty master); none: questions are swallowed
    // unanswered.
    std::function<void(std::string_view)> answer;
    std::string attributes = "\x1b[?62;4c";  // the answer to the device attributes
    bool tell_cell_size = false;             // answer CSI 16 t
    bool tell_window_size = true;            // answer CSI 14 t
  };

  PixelTerminal(VtScreen& vt, Options options);

  void Feed(std::string_view bytes);

  // The pixels, 0xRRGGBB, cols x rows cells of the cell size; what no image
  // painted is black.
  std::int32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool Dark() const;

  struct Placed {
    int row, col;       // the cursor cell it was drawn at
    int width, height;  // in pixels
    std::size_t bytes;  // of its escape sequence
  };
  const std::vector<Placed>& images() const { return images_; }
  std::size_t image_bytes() const;
  // Questions about graphics the program asked (device attributes, sizes,
  // the kitty query).
  int questions() const { return questions_; }
  // Malformed images, images painting off the screen.
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void Erase(int row, int col0, int col1);  // cells [col0, col1) of a row
  void Csi(std::string_view seq);
  void Sixel(std::string_view seq);

  VtScreen& vt_;
  Options o_;
  int width_, height_;
  std::vector<std::int32_t> pixels_;
  std::string pending_;
  std::vector<Placed> images_;
  std::vector<std::string> faults_;
  int questions_ = 0;
};

}  // namespace quillon::test
