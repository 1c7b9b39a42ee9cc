// Every front end by name, in the order a default is chosen.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/frontend_kind.hpp"

namespace quillon {

std::span<const FrontEndKind> FrontEndKinds();
// nullptr for an unknown name.
const FrontEndKind* FindFrontEnd(std::string_view name);
// The names selectable on the command line, in the table's order.
std::vector<std::string> FrontEndChoices();

}  // namespace quillon
