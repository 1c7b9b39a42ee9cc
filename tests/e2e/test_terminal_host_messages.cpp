// Host messages (what SDL, the sound library or the program itself reports)
// during a terminal run with standard error on the same terminal: never on
// the program's screen, and each on the terminal once it is given back, by
// every way it is given back.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "frontend_on_pty.hpp"
#include "frontends/common/host_messages.hpp"
#include "frontends/terminal/terminal_frontend.hpp"
#include "pc/machine.hpp"

namespace quillon::terminal {
namespace {

constexpr char kMessage[] = "the sound device is busy";
constexpr char kLeaveAltScreen[] = "\x1b[?1049l";

std::size_t Count(const std::string& in, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

class HostMessagesOnPty : public FrontEndOnPty {
 protected:
  void SetUp() override {
    OpenPty();
    // Standard error on the program's terminal, as in a user's shell.
    saved_stderr_ = dup(STDERR_FILENO);
    ASSERT_GE(saved_stderr_, 0);
    ASSERT_EQ(dup2(slave_, STDERR_FILENO), STDERR_FILENO);
    StartFrontEnd();
  }
  void TearDown() override {
    fe_.reset();
    frontends::ReleaseHostMessages();
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
    FrontEndOnPty::TearDown();
  }

  // The program's screen with a title row, and a message while it is shown.
  void ShowScreenAndReport() {
    m_.video.Clear(0x07);
    const std::string title = "Advanced Cardiac Life Support";
    DrawText(0, 5, title);
    Pump();
    frontends::HostMessage(kMessage);
    m_.video.SetCell(2, 0, pc::Cell{'*', 0x07});  // the program goes on drawing
    Pump();
    ASSERT_EQ(vt_->Row(0), std::string(5, ' ') + title + std::string(80 - 5 - title.size(), ' '))
        << vt_->Dump();
    ASSERT_EQ(vt_->Row(2), "*" + std::string(79, ' ')) << vt_->Dump();
    for (int r = 0; r < 25; ++r) {
      if (r == 0 || r == 2) continue;
      EXPECT_EQ(vt_->Row(r), std::string(80, ' ')) << "row " << r + 1 << "\n" << vt_->Dump();
    }
    EXPECT_EQ(written_.find(kMessage), std::string::npos) << "the message reached the screen";
  }
  // The message went out once, after the terminal was given back.
  void ExpectMessageAfterRestore() {
    Drain();
    const std::string line = std::string("quillon: ") + kMessage;
    EXPECT_EQ(Count(written_, line), 1u) << written_;
    EXPECT_EQ(Count(written_, kMessage), 1u) << written_;
    const std::size_t restored = written_.rfind(kLeaveAltScreen);
    ASSERT_NE(restored, std::string::npos) << "the terminal was not given back";
    EXPECT_GT(written_.find(line), restored) << "the message came before the restore";
    EXPECT_FALSE(vt_->alt_screen());
  }

  int saved_stderr_ = -1;
};

// A way the terminal is given back, and the status of the pc::BreakRequest
// it ends with (0: none).
enum class GiveBack { kRelease, kCtrlC, kSigterm };
struct GiveBackCase {
  const char* name;
  GiveBack way;
  int status;
};

class HostMessagesGivenBack : public HostMessagesOnPty,
                              public ::testing::WithParamInterface<GiveBackCase> {
 protected:
  void Give(GiveBack way) {
    switch (way) {
      case GiveBack::kRelease:
        fe_->Release();
        break;
      case GiveBack::kCtrlC: {
        vt_->Char(U'c', VTERM_MOD_CTRL);
        pollfd p{slave_, POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 10000), 0) << "Ctrl+C did not reach the terminal";
        fe_->Pump(m_);
        break;
      }
      case GiveBack::kSigterm:
        raise(SIGTERM);
        fe_->Wait(m_, clock_.Now() + 10'000'000'000, false);
        break;
    }
  }
};

TEST_P(HostMessagesGivenBack, HeldWhileTheProgramHasTheTerminalAndPrintedOnceItIsBack) {
  ShowScreenAndReport();
  int status = 0;
  try {
    Give(GetParam().way);
  } catch (const pc::BreakRequest& b) {
    status = b.status;
  }
  EXPECT_EQ(status, GetParam().status);
  ExpectMessageAfterRestore();
}

INSTANTIATE_TEST_SUITE_P(Ways, HostMessagesGivenBack,
                         ::testing::Values(GiveBackCase{"Release", GiveBack::kRelease, 0},
                                           GiveBackCase{"CtrlC", GiveBack::kCtrlC, 130},
                                           GiveBackCase{"Sigterm", GiveBack::kSigterm,
                                                        128 + SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostMessagesOnPty, HeldAgainOnceTheTerminalIsTakenBack) {
  ShowScreenAndReport();
  fe_->Release();
  ExpectMessageAfterRestore();
  fe_->Reacquire();
  Pump();
  written_.clear();
  frontends::HostMessage("a second one");
  Pump();
  EXPECT_EQ(written_.find("a second one"), std::string::npos) << "on the screen";
  fe_->Release();
  Drain();
  EXPECT_EQ(Count(written_, "quillon: a second one"), 1u) << written_;
  EXPECT_GT(written_.find("a second one"), written_.rfind(kLeaveAltScreen));
}

}  // namespace
}  // namespace quillon::terminal
