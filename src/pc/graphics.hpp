// Drawing on the 640 x 200 bitmap: lines, arcs and the saving and putting
// back of rectangles. Coordinates are pixels, x to the right and y downward;
// pixels outside the bitmap are left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/video.hpp"

namespace quillon::pc {

// Vertical radius over horizontal radius of an arc in the 640 x 200 mode.
inline constexpr double kArcAspect = 5.0 / 12.0;

// A straight line from (x1, y1) to (x2, y2), both end points included, with
// the pixels Bresenham's algorithm chooses.
void DrawLine(Video& video, int x1, int y1, int x2, int y2, bool on);

// An arc of the ellipse around (cx, cy) with the horizontal radius radius and
// the vertical radius radius x kArcAspect. Angles are radians, counted
// counter-clockwise from the positive x axis as the screen shows it (pi/2
// points up); the arc runs counter-clockwise from start to end, through 0
// when end is below start. The pixels form one unbroken chain from the point
// at start to the point at end.
void DrawArc(Video& video, int cx, int cy, double radius, double start, double end, bool on);

// Words an image of width x height pixels needs: two words for the size,
// then the rows of whole bytes, 8 pixels a byte, packed two bytes a word.
std::size_t ImageWords(int width, int height);

// Saves the rectangle with the corners (x1, y1) and (x2, y2), both included,
// into words: word 0 the width in pixels, word 1 the height, then the rows
// from the top, each row 8 pixels a byte (bit 7 the leftmost pixel) padded
// with 0 bits to whole bytes, byte k of the image in word 2 + k / 2 (even k
// in the low byte). Words past the image are left as they were. Error 5 when
// the rectangle leaves the bitmap or the buffer is too small.
void GetImage(const Video& video, int x1, int y1, int x2, int y2, std::vector<std::int16_t>& words);

// Puts a saved image with its top-left corner at (x, y), each pixel combined
// with the screen by exclusive or; the padding bits are not drawn. Error 5
// when the buffer is too short for the size it gives or the image would leave
// the bitmap.
void PutImageXor(Video& video, int x, int y, const std::vector<std::int16_t>& words);

}  // namespace quillon::pc
