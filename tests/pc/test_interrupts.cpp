// A vector whose handler is decided on first use.
#include <gtest/gtest.h>

#include "pc/interrupts.hpp"

namespace quillon::pc {
namespace {

struct Deferred : ::testing::Test {
  InterruptTable table;
  int decisions = 0;
  int calls = 0;
  void DeferInstall() {
    // The callback names the fixture's member rather than a copy, so the handler it sets lands in
    // the table under test.
    table.Defer(0x33, [this] {
      ++decisions;
      table.Set(0x33, Vector{0xC800, 0x0010}, [this](Registers&) { ++calls; });
    });
  }
};

TEST_F(Deferred, DecidedOnceByWhicheverUseComesFirst) {
  for (int first = 0; first < 3; ++first) {
    SCOPED_TRACE(first);
    // A fresh table drops the decision made in the round before. It also drops the DOS handler,
    // which round 0 needs for its INT 21h call, so that goes in again.
    table = InterruptTable();
    InstallDos(table);
    decisions = calls = 0;
    DeferInstall();
    EXPECT_EQ(decisions, 0);
    Registers r;
    if (first == 0) {
      // The program looks for the driver: INT 21h, function 35h.
      r.ax = 0x3533;
      // AH=35h asks for the vector numbered in AL, here 33h, and the answer comes in ES:BX.
      // Getting C800:0010 shows that the decision ran before the vector was read.
      ASSERT_TRUE(table.Call(0x21, r));
      EXPECT_EQ(r.es, 0xC800);
      EXPECT_EQ(r.bx, 0x0010);
    } else if (first == 1) {
      EXPECT_TRUE(table.Call(0x33, r));
      EXPECT_EQ(calls, 1);
    } else {
      table.Resolve(0x33);
    }
    EXPECT_EQ(decisions, 1);
    EXPECT_FALSE(table.Get(0x33).null());
    EXPECT_TRUE(table.Call(0x33, r));
    EXPECT_EQ(decisions, 1);
  }
}

TEST_F(Deferred, ADecisionToInstallNothingLeavesTheVectorNull) {
  table.Defer(0x33, [this] { ++decisions; });
  Registers r;
  EXPECT_FALSE(table.Call(0x33, r));
  EXPECT_TRUE(table.Get(0x33).null());
  EXPECT_EQ(decisions, 1);
}

}  // namespace
}  // namespace quillon::pc
