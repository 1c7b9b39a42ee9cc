// Images in the kitty graphics protocol: sent as PNG, shown at the cursor.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/common/picture.hpp"

namespace quillon::terminal {

// The image, under the number id, shown with its top left corner at the
// cursor cell's, above the images of lower numbers; the cursor does not
// move and the terminal sends no reply.
std::string KittyImage(std::uint32_t id, const frontends::Image& image);
// Takes every image off the screen and out of the terminal's memory.
std::string KittyDeleteAll();

}  // namespace quillon::terminal
