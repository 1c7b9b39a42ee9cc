#include "frontends/terminal/pixel_screen.hpp"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>

#include "frontends/common/area_scale.hpp"
#include "frontends/common/host_messages.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/terminal/kitty.hpp"
#include "frontends/terminal/sixel.hpp"

namespace quillon::terminal {

namespace {

constexpr int kW = pc::Video::kWidth;
constexpr int kCellW = frontends::kCellPixelWidth;
constexpr int kCellH = frontends::kCellPixelHeight;
constexpr int kH = pc::Video::kHeight;
constexpr int kCols = pc::Video::kCols;
constexpr int kRows = pc::Video::kRows;
// Dirty cells closer than this on a row go into one image: a few clean
// cells cost less than another image's header.
constexpr int kJoinGap = 4;
// Kitty images kept before the picture is sent again as one.
constexpr int kMostImages = 64;

// The grey levels, dark to full (the palette's black and bright white at
// the ends).
const std::array<std::uint32_t, kGreyLevels> kPalette = [] {
  std::array<std::uint32_t, kGreyLevels> p{};
  for (int l = 0; l < kGreyLevels; ++l) p[static_cast<std::size_t>(l)] = GreyColour(l);
  return p;
}();
static_assert(kGreyLevels >= 2);

std::string CursorTo(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

bool Usable(int w, int h) {
  return w > 0 && h > 0 && w <= 256 && h <= 256;
}

// The cell's size by the window's size in pixels, {0, 0} where the
// terminal does not tell it.
CellSize WindowCell(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {0, 0};
  const int w = ws.ws_xpixel / ws.ws_col, h = ws.ws_ypixel / ws.ws_row;
  return Usable(w, h) ? CellSize{w, h} : CellSize{0, 0};
}

std::string SmallCellNotice(CellSize cell) {
  return "the terminal's cells are " + std::to_string(cell.width) + " x " +
         std::to_string(cell.height) + " pixels, too small for readable letters in pixels (" +
         std::to_string(kSmallestPixelCell.width) + " x " +
         std::to_string(kSmallestPixelCell.height) +
         " at least): graphics mode was drawn in braille";
}

}  // namespace

bool Readable(CellSize cell) {
  return cell.width >= kSmallestPixelCell.width && cell.height >= kSmallestPixelCell.height;
}

PixelScreen::PixelScreen(PixelProtocol protocol, CellSize cell)
    : protocol_(protocol),
      cell_(cell),
      width_(kCols * cell.width),
      height_(kRows * cell.height),
      sent_(static_cast<std::size_t>(kW) * kH, 0),
      wanted_(static_cast<std::size_t>(kW) * kH, 0) {}

int PixelScreen::PixelRows(const Placement& at) const {
  if (!Readable(cell_)) return 0;
  int cells = std::min(at.rows, kRows);
  if (protocol_ == PixelProtocol::kSixel) cells = std::min(cells, at.terminal_rows - 1 - at.top);
  return std::max(0, cells);
}

void PixelScreen::FollowWindow(int fd) {
  const CellSize now = WindowCell(fd);
  if (now.width == 0 || (now.width == window_cell_.width && now.height == window_cell_.height)) {
    return;
  }
  const bool first = window_cell_.width == 0;
  window_cell_ = now;
  if (first) return;  // the size from the start stands until the font changes
  cell_ = now;
  width_ = kCols * cell_.width;
  height_ = kRows * cell_.height;
  if (!Readable(cell_) && !told_small_) {
    told_small_ = true;
    frontends::HostMessage(SmallCellNotice(cell_));
  }
  Forget();
}

void PixelScreen::Forget() {
  std::fill(sent_.begin(), sent_.end(), 0);
  images_ = 0;
  lit_ = false;
  want_all_ = true;
}

bool PixelScreen::shown() const {
  return images_ > 0 || lit_;
}

std::string PixelScreen::Remove() {
  if (protocol_ != PixelProtocol::kKitty || images_ == 0) return {};
  Forget();
  return KittyDeleteAll();
}

bool PixelScreen::Want(const pc::Video& video, const frontends::MouseCursor& mouse, int row,
                       int col) {
  const auto& bitmap = video.bitmap();
  const std::uint8_t invert = mouse.On(row, col) ? 1 : 0;
  bool differs = false;
  for (int y = row * kCellH; y < (row + 1) * kCellH; ++y) {
    const std::size_t base = static_cast<std::size_t>(y) * kW;
    for (int x = col * kCellW; x < (col + 1) * kCellW; ++x) {
      const std::uint8_t now = (bitmap[base + x] != 0 ? 1 : 0) ^ invert;
      std::uint8_t& want = wanted_[base + x];
      wanted_lit_ += now;
      wanted_lit_ -= want;
      want = now;
      differs = differs || now != sent_[base + x];
    }
  }
  return differs;
}

std::string PixelScreen::Update(const pc::Video& video, const frontends::ScreenChanges& changes,
                                const Placement& at) {
  if (!(at == placed_)) {
    // Moved: the terminal has been cleared for the new place.
    Forget();
    placed_ = at;
  }
  const bool all = want_all_;
  want_all_ = false;
  // Which cells changed.
  frontends::CellMask dirty;
  bool any = false;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (!all && !changes.cell(r, c)) continue;
      if (!Want(video, changes.mouse, r, c)) continue;
      dirty.set(frontends::CellIndex(r, c));
      any = true;
    }
  }
  if (!any) return {};
  const int rows = PixelRows(at);
  std::string out =
      "\x1b"
      "7";  // the cursor and attributes, restored at the end
  if (wanted_lit_ == 0) {
    // All dark (the screen cleared): erasing the terminal costs less than
    // any picture, and takes every image with it.
    out += Remove() +
           "\x1b[40m\x1b[2J\x1b"
           "8";
    Forget();
    want_all_ = false;  // the terminal is as wanted_ is
    return out;
  }
  // The rows in pixels that changed, in rectangles.
  std::vector<frontends::CellRect> pieces = frontends::CellRects(dirty, rows, kJoinGap);
  if (protocol_ == PixelProtocol::kKitty &&
      images_ + static_cast<int>(pieces.size()) > kMostImages) {
    // Too many images kept: the whole picture again, as one.
    out += Remove();
    pieces.assign(1, frontends::CellRect{0, 0, rows, kCols});
  }
  if (pieces.empty()) return {};
  for (const frontends::CellRect& p : pieces) out += Piece(p.row0, p.row1, p.col0, p.col1, at);
  return out +
         "\x1b"
         "8";
}

void PixelScreen::CellLevels(const std::vector<std::uint8_t>& bitmap, int row, int col,
                             std::uint8_t* out, int stride) const {
  std::uint8_t block[kCellW * kCellH];
  for (int y = 0; y < kCellH; ++y) {
    for (int x = 0; x < kCellW; ++x) {
      block[y * kCellW + x] =
          bitmap[static_cast<std::size_t>(row * kCellH + y) * kW + col * kCellW + x] ? 255 : 0;
    }
  }
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(cell_.width) * cell_.height);
  frontends::AreaScale(block, kCellW, kCellH, kCellW, grey.data(), cell_.width, cell_.height);
  for (int y = 0; y < cell_.height; ++y) {
    for (int x = 0; x < cell_.width; ++x) {
      out[static_cast<std::size_t>(y) * stride + x] =
          static_cast<std::uint8_t>(GreyLevel(grey[static_cast<std::size_t>(y) * cell_.width + x]));
    }
  }
}

std::string PixelScreen::Piece(int row0, int row1, int col0, int col1, const Placement& at) {
  // The piece's cells, whole, every pixel painted: a terminal that replaces
  // the cells an image touches shows the same as one that lays it over.
  const int w = (col1 - col0) * cell_.width, h = (row1 - row0) * cell_.height;
  std::vector<std::uint8_t> levels(static_cast<std::size_t>(w) * h);
  for (int r = row0; r < row1; ++r) {
    for (int c = col0; c < col1; ++c) {
      CellLevels(wanted_, r, c,
                 &levels[static_cast<std::size_t>((r - row0) * cell_.height) * w +
                         static_cast<std::size_t>((c - col0) * cell_.width)],
                 w);
    }
  }
  std::string image;
  if (protocol_ == PixelProtocol::kSixel) {
    for (std::uint8_t& l : levels) l = static_cast<std::uint8_t>(l + 1);  // palette[l]
    image = EncodeSixel(w, h, levels, kPalette);
  } else {
    frontends::Image img;
    img.width = w;
    img.height = h;
    img.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < levels.size(); ++i) {
      const std::uint32_t rgb = kPalette[levels[i]];
      img.rgb[i * 3] = static_cast<std::uint8_t>(rgb >> 16);
      img.rgb[i * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
      img.rgb[i * 3 + 2] = static_cast<std::uint8_t>(rgb);
    }
    image = KittyImage(next_image_++, img);
    ++images_;
  }
  const int width = kCellW * (col1 - col0);
  for (int y = kCellH * row0; y < kCellH * row1; ++y) {
    const auto from = wanted_.begin() + y * kW + kCellW * col0;
    lit_ = lit_ || std::find(from, from + width, 1) != from + width;
    std::copy_n(from, width, sent_.begin() + y * kW + kCellW * col0);
  }
  return CursorTo(at.top + row0, at.left + col0) + image;
}

GraphicsSetup SetUpGraphics(GraphicsChoice choice, const std::string& term, int in_fd, int out_fd,
                            GraphicsStyle text_style, int timeout_ms) {
  GraphicsSetup setup;
  setup.style = choice == GraphicsChoice::kBraille  ? GraphicsStyle::kBraille
                : choice == GraphicsChoice::kBlocks ? GraphicsStyle::kBlocks
                                                    : text_style;
  if (choice == GraphicsChoice::kBraille || choice == GraphicsChoice::kBlocks) return setup;
  // The Linux console shows no images; GNU screen takes the kitty query for
  // its status line.
  if (choice == GraphicsChoice::kAuto && term.starts_with("linux")) return setup;
  const bool ask_kitty =
      choice != GraphicsChoice::kSixel && !term.starts_with("screen") && !term.starts_with("tmux");
  const TerminalAnswers answers = AskTerminal(in_fd, out_fd, ask_kitty, timeout_ms);
  setup.typed = TypedInput(answers.typed);
  setup.answers_late = !answers.attributes;
  std::optional<PixelProtocol> protocol;
  if (choice == GraphicsChoice::kSixel || (choice == GraphicsChoice::kAuto && answers.sixel)) {
    protocol = PixelProtocol::kSixel;
  } else if (choice == GraphicsChoice::kKitty ||
             (choice == GraphicsChoice::kAuto && answers.kitty)) {
    protocol = PixelProtocol::kKitty;
  }
  if (!protocol) return setup;
  // The cell's size: as the terminal tells it, else from the window's size
  // in pixels, else that of the PC's own text mode.
  CellSize cell;
  const CellSize window = WindowCell(out_fd);
  winsize ws{};
  const bool have_ws = ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0;
  if (Usable(answers.cell_width, answers.cell_height)) {
    cell = {answers.cell_width, answers.cell_height};
  } else if (window.width > 0) {
    cell = window;
  } else if (have_ws &&
             Usable(answers.window_width / ws.ws_col, answers.window_height / ws.ws_row)) {
    cell = {answers.window_width / ws.ws_col, answers.window_height / ws.ws_row};
  }
  if (!Readable(cell)) {
    // Held until the terminal is given back.
    frontends::HostMessage(SmallCellNotice(cell));
    return setup;
  }
  setup.pixels = std::make_unique<PixelScreen>(*protocol, cell);
  setup.pixels->FollowWindow(out_fd);  // the window's cell size as it is now
  return setup;
}

}  // namespace quillon::terminal
