// Timing on the real clock, against the tick schedule of the PC timer.
//
//   quillon_timing_bench [--pauses] [--title] [--title-runs=N]
//
// Pauses: each pause of s seconds waits round(s x 18.2065) changes of the
// tick count of a 1193182 / 65536 Hz timer, so it ends at a tick boundary;
// the figure is how far from that boundary it really ends (late > 0). Each
// pause starts at another point within a tick.
//
// Title: the whole title sequence, played on the real clock with no display
// and no sound, against its ideal length: the same sequence on a virtual
// clock, where time moves only by its pauses and its clicks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/frontend_kind.hpp"
#include "app/session.hpp"
#include "pc/clock.hpp"
#include "program/main_flow.hpp"
#include "screens/program.hpp"
#include "services/runtime.hpp"
#include "title/title_sequence.hpp"

namespace {

using quillon::pc::Nanos;
namespace pc = quillon::pc;

double Ms(Nanos ns) {
  return static_cast<double>(ns) / 1e6;
}

// A session on the real clock that shows nothing, or on virtual time.
quillon::Session MakeSession(bool real_time) {
  return quillon::Session({}, real_time ? quillon::NoDisplayKind() : quillon::HeadlessKind());
}

void Pauses() {
  quillon::Session session = MakeSession(true);
  pc::Clock& clock = session.clock();
  quillon::Runtime& rt = session.runtime();
  struct Kind {
    double seconds;
    int count;
  };
  std::printf("pause    ticks  lasted (ms, min..max)   off the tick schedule (ms: mean, worst)\n");
  double worst_all = 0;
  unsigned phase_step = 0;
  for (const Kind k :
       {Kind{1.0, 10}, Kind{0.5, 10}, Kind{2.0, 3}, Kind{0.06, 20}, Kind{0.04, 20}}) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        std::nearbyint(static_cast<float>(k.seconds) * 18.20648193359375f));
    double sum = 0, worst = 0, shortest = 1e18, longest = 0;
    for (int i = 0; i < k.count; ++i) {
      // Start 1 to 53 ms into a tick: away from its edges, so that the tick
      // the pause counts from is the one measured here.
      const Nanos tick_start = pc::TickStart(pc::TickAt(clock.Now()) + 1);
      clock.SleepUntil(tick_start + (1 + (phase_step++ * 7) % 53) * 1'000'000);
      const Nanos t0 = clock.Now();
      rt.Pause(k.seconds);
      const Nanos t1 = clock.Now();
      const Nanos ideal = pc::TickStart(pc::TickAt(t0) + ticks);
      const double off = Ms(t1 - ideal);
      sum += off;
      worst = std::max(worst, std::fabs(off));
      shortest = std::min(shortest, Ms(t1 - t0));
      longest = std::max(longest, Ms(t1 - t0));
    }
    worst_all = std::max(worst_all, worst);
    std::printf("%5.2f s  %5lld  %8.2f..%8.2f        %+.3f, %.3f\n", k.seconds,
                static_cast<long long>(ticks), shortest, longest, sum / k.count, worst);
  }
  std::printf("every pause within %.3f ms of its tick schedule\n", worst_all);
}

Nanos TitleLength(bool real_time) {
  quillon::Session session = MakeSession(real_time);
  pc::Clock& clock = session.clock();
  quillon::Program& p = session.program();
  quillon::SetStartupState(p);
  const Nanos start = clock.Now();
  quillon::RunTitleSequence(p);
  return clock.Now() - start;
}

void Title(int runs) {
  const Nanos ideal = TitleLength(false);
  std::printf("title sequence: ideal %.3f s (%lld ticks and a part)\n", Ms(ideal) / 1000,
              static_cast<long long>(pc::TickAt(ideal)));
  double worst = 0;
  for (int i = 0; i < runs; ++i) {
    const Nanos real = TitleLength(true);
    const double off = 100.0 * static_cast<double>(real - ideal) / static_cast<double>(ideal);
    worst = std::max(worst, std::fabs(off));
    std::printf("  real run %d: %.3f s, %+.3f %% (%+.1f ms)\n", i + 1, Ms(real) / 1000, off,
                Ms(real - ideal));
  }
  std::printf("title within %.3f %% of its ideal length\n", worst);
}

}  // namespace

int main(int argc, char** argv) {
  bool pauses = false, title = false;
  int title_runs = 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pauses") == 0) {
      pauses = true;
    } else if (std::strcmp(argv[i], "--title") == 0) {
      title = true;
    } else if (std::strncmp(argv[i], "--title-runs=", 13) == 0) {
      title_runs = std::atoi(argv[i] + 13);
    } else {
      std::fputs("usage: quillon_timing_bench [--pauses] [--title] [--title-runs=N]\n", stderr);
      return 2;
    }
  }
  if (!pauses && !title) pauses = title = true;
  if (pauses) Pauses();
  if (title) Title(title_runs);
  return 0;
}
