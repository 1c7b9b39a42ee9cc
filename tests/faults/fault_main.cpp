// Runs the fault cases in their sandbox and ends with a summary of what ran
// and what was skipped, and why. Each case is also a CTest entry of its own
// (one run of this binary a case, in a sandbox of its own).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sandbox.hpp"

namespace {

using quillon::faults::Privilege;

class Summary final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    const ::testing::TestResult& r = *info.result();
    if (r.Skipped()) {
      std::string reason;
      for (int i = 0; i < r.total_part_count(); ++i) {
        const auto& part = r.GetTestPartResult(i);
        if (part.skipped() && part.message()) reason += part.message();
      }
      skipped_.push_back(name + ": " + reason);
    } else if (r.Failed()) {
      std::string first;  // the first line of the first failure
      for (int i = 0; i < r.total_part_count() && first.empty(); ++i) {
        const auto& part = r.GetTestPartResult(i);
        if (part.failed() && part.summary()) first = part.summary();
      }
      failed_.push_back(name + ": " + first.substr(0, first.find('\n')));
    } else {
      passed_.push_back(name);
    }
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    const auto& s = quillon::faults::TheSandbox();
    const char* where = s.privilege == Privilege::kRealRoot        ? "as root, private mounts"
                        : s.privilege == Privilege::kUserNamespace ? "in a user namespace"
                                                                   : "without private mounts";
    std::printf("\nFault cases (%s%s%s):\n", where, s.why_not.empty() ? "" : ": ",
                s.why_not.c_str());
    for (const auto& n : passed_) std::printf("  ran      %s\n", n.c_str());
    for (const auto& n : failed_) std::printf("  FAILED   %s\n", n.c_str());
    for (const auto& n : skipped_) std::printf("  skipped  %s\n", n.c_str());
    std::printf("%zu ran, %zu failed, %zu skipped%s\n", passed_.size() + failed_.size(),
                failed_.size(), skipped_.size(),
                quillon::faults::UnderCi() ? " (CI: a case that cannot run fails)" : "");
  }

 private:
  std::vector<std::string> passed_, failed_, skipped_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the cases (as the test discovery does) sets nothing up.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  quillon::faults::EnterSandbox();
  ::testing::UnitTest::GetInstance()->listeners().Append(new Summary);
  const int status = RUN_ALL_TESTS();
  quillon::faults::LeaveSandbox();
  return status;
}
