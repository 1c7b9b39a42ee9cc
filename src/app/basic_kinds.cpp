/*
 * Supplies the two front-end rows that depend on no terminal or display plugin, plus the lookup by
 * name that works on any span of rows. Each row is a constant whose create pointer leads to a
 * small factory here; frontend_table.cpp copies both rows into its own table, and a session
 * reaches a factory only through its row.
 */
#include "app/frontend_kind.hpp"
#include "app/session.hpp"
#include "frontends/headless/headless.hpp"

namespace quillon {
namespace {

// The clock is dereferenced unchecked, so whoever creates this kind must pass a real VirtualClock;
// the None factory ignores its clock and accepts nullptr.
std::unique_ptr<pc::FrontEnd> Headless(pc::Machine&, pc::VirtualClock* clock,
                                       const SessionOptions& options) {
  return std::make_unique<headless::HeadlessFrontEnd>(*clock, options.script, options.snapshots);
}

std::unique_ptr<pc::FrontEnd> None(pc::Machine&, pc::VirtualClock*, const SessionOptions&) {
  return std::make_unique<pc::NullFrontEnd>();
}

}  // namespace

const FrontEndKind* FindKind(std::span<const FrontEndKind> kinds, std::string_view name) {
  // The match is exact, letter case included, and the first row wins. The result points into the
  // caller's span, so it lasts only as long as those rows.
  for (const FrontEndKind& k : kinds)
    if (name == k.name) return &k;
  return nullptr;
}

const FrontEndKind& HeadlessKind() {
  // Built on the first call, so another file's static initializer can use the row without
  // depending on initialization order.
  static const FrontEndKind kind{.name = "headless",
                                 .by_default = false,
                                 .on_command_line = true,
                                 .can_run = CanAlwaysRun,
                                 .create = Headless,
                                 .descriptors = 1,
                                 .pointer = true,
                                 .time = TimeSource::kVirtual,
                                 .speaker = nullptr};
  return kind;
}

const FrontEndKind& NoDisplayKind() {
  // No display and no input on the real clock: for runs that draw nothing
  // and for measuring the program's own timing.
  static const FrontEndKind kind{.name = "none",
                                 .by_default = false,
                                 .on_command_line = false,
                                 .can_run = CanAlwaysRun,
                                 .create = None,
                                 .descriptors = 1,
                                 .pointer = false,
                                 .time = TimeSource::kReal,
                                 .speaker = nullptr};
  return kind;
}

}  // namespace quillon
