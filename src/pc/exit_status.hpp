// The program's exit statuses, one table for every layer that ends a run.
#pragma once

namespace quillon::pc::exit_status {

// The exit item, or an "HD" run that read DISK.INF.
inline constexpr int kNormal = 0;
// A run-time error inside the error screen itself.
inline constexpr int kErrorScreen = 1;
// Usage and environment: a bad option, an unusable terminal or display, a
// missing package directory, a bad script.
inline constexpr int kUsage = 2;
// A headless run used up its script.
inline constexpr int kScriptUsedUp = 3;
// An output file or stream cannot be written (help, version, snapshot,
// record, WAV).
inline constexpr int kOutput = 4;
// The display went away under the program.
inline constexpr int kDisplayLost = 5;
// Ended by signal n.
constexpr int Signal(int n) {
  return 128 + n;
}

}  // namespace quillon::pc::exit_status
