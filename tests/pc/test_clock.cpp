// The clock: what a wait for events may block for, in the milliseconds
// poll(2) and SDL take, and what a wait means on each kind of clock.
#include <gtest/gtest.h>

#include <vector>

#include "pc/clock.hpp"

namespace quillon::pc {
namespace {

TEST(WaitMillis, RoundsUpSoThatNoWaitEndsEarlyAndStaysInRange) {
  struct Case {
    Nanos timeout;
    int ms;
  };
  for (const Case c :
       {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{999'999, 1}, Case{1'000'000, 1},
        Case{1'000'001, 2}, Case{54'925'401, 55}, Case{(Nanos{1} << 40) * 1'000'000, 1 << 30}}) {
    EXPECT_EQ(WaitMillis(c.timeout), c.ms) << c.timeout;
  }
}

TEST(WaitForEvents, BlocksForTheTimeLeftOnlyOnTheRealClock) {
  std::vector<Nanos> blocks;
  const auto record = [&](Nanos timeout) { blocks.push_back(timeout); };

  VirtualClock virtual_clock;
  virtual_clock.WaitForEvents(5'000'000, record);
  EXPECT_EQ(blocks, std::vector<Nanos>{0});
  EXPECT_EQ(virtual_clock.Now(), 5'000'000);

  blocks.clear();
  MonotonicClock real;
  const Nanos deadline = real.Now() + 50'000'000;
  real.WaitForEvents(deadline, record);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_GT(blocks[0], 0);
  EXPECT_LE(blocks[0], 50'000'000);
  blocks.clear();
  real.WaitForEvents(real.Now() - 1, record);  // already past: no wait at all
  EXPECT_TRUE(blocks.empty());
}

}  // namespace
}  // namespace quillon::pc
