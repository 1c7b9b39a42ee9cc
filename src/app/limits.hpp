// What the process needs of the system before a session starts.
#pragma once

#include "app/frontend_kind.hpp"

namespace quillon {

// Throws SessionError, naming the descriptor limit, when fewer descriptors
// are free than a front end of this kind needs to start and read DISK.INF.
void CheckDescriptors(const FrontEndKind& kind);

}  // namespace quillon
