// What the user asks of the terminal: the character set it is written in,
// and how graphics mode is drawn on it. Passed from the program to the
// terminal front end as it is.
#pragma once

namespace quillon::frontends {

// The character set the terminal is written in: the locale's, UTF-8, or
// 7-bit ASCII with the terminal's line drawing.
enum class Charset { kLocale, kUtf8, kAscii };

// How graphics mode is drawn: true pixels by whichever protocol the
// terminal answers to (else characters), by one protocol, or in characters.
enum class GraphicsChoice { kAuto, kSixel, kKitty, kBraille, kBlocks };

}  // namespace quillon::frontends
