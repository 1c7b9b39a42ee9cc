#include "frontends/terminal/kitty.hpp"

#include <algorithm>
#include <vector>

#include "frontends/common/png.hpp"

namespace quillon::terminal {

namespace {

// The protocol's limit for the data of one escape sequence.
constexpr std::size_t kChunk = 4096;

std::string Base64(const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size() - i);
    std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
    if (n > 2) v |= data[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
    out += n > 2 ? kDigits[v & 63] : '=';
  }
  return out;
}

}  // namespace

std::string KittyImage(std::uint32_t id, const frontends::Image& image) {
  const std::string data = Base64(frontends::EncodePng(image));
  std::string out;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    const bool more = at + kChunk < data.size();
    out += "\x1b_G";
    if (at == 0) {
      // Transmit and show (a=T), PNG (f=100), no reply (q=2), the cursor
      // kept (C=1), newer images above older ones (z).
      out += "a=T,f=100,q=2,C=1,i=" + std::to_string(id) + ",z=" + std::to_string(id) + ",";
    }
    out += more ? "m=1;" : "m=0;";
    out += data.substr(at, kChunk);
    out += "\x1b\\";
  }
  return out;
}

std::string KittyDeleteAll() {
  return "\x1b_Ga=d,d=A,q=2\x1b\\";
}

}  // namespace quillon::terminal
