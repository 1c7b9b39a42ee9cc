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
// The names selectable on the command line, in the table's order; and the
// same joined by ", " and a last "or".
std::vector<std::string> FrontEndChoices();
std::string FrontEndNames();
// Names joined by ", " and a last " or ".
std::string JoinAlternatives(const std::vector<std::string>& names);

}  // namespace quillon
