// Host messages (what SDL, the sound library or the program itself reports)
// during a terminal run with standard error on the same terminal: never on
// the program's screen, and each on the terminal once it is given back, by
// every way it is given back.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "frontends/common/host_messages.hpp"
#include "frontends/terminal/terminal_frontend.hpp"
#include "pc/machine.hpp"
#include "pty.hpp"
#include "vt_screen.hpp"

namespace quillon::terminal {
namespace {

constexpr char kMessage[] = "the sound device is busy";
constexpr char kLeaveAltScreen[] = "\x1b[?1049l";

std::size_t Count(const std::string& in, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

class HostMessagesOnPty : public ::testing::Test {
 public:
  void SetUp() override {
    test::OpenUtf8Pty(25, 80, master_, slave_);
    vt_ = std::make_unique<test::VtScreen>(25, 80, [this](std::string_view s) {
      ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    });
    // Standard error on the program's terminal, as in a user's shell.
    saved_stderr_ = dup(STDERR_FILENO);
    ASSERT_GE(saved_stderr_, 0);
    ASSERT_EQ(dup2(slave_, STDERR_FILENO), STDERR_FILENO);
    fe_ = std::make_unique<TerminalFrontEnd>(TerminalConfig{slave_, slave_, "xterm-256color"});
    m_.SetFrontEnd(fe_.get());
  }
  void TearDown() override {
    fe_.reset();
    frontends::ReleaseHostMessages();
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
    close(master_);
    close(slave_);
  }

  void Drain() {
    char buffer[8192];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      written_.append(buffer, static_cast<std::size_t>(n));
      vt_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  void Pump() {
    fe_->Wait(m_, clock_.Now(), true);
    Drain();
  }
  // The program's screen with a title row, and a message while it is shown.
  void ShowScreenAndReport() {
    m_.video.Clear(0x07);
    const std::string title = "Advanced Cardiac Life Support";
    for (std::size_t i = 0; i < title.size(); ++i) {
      m_.video.SetCell(0, 5 + static_cast<int>(i),
                       pc::Cell{static_cast<std::uint8_t>(title[i]), 0x0F});
    }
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

  pc::VirtualClock clock_;
  pc::Machine m_{clock_};
  int master_ = -1, slave_ = -1, saved_stderr_ = -1;
  std::unique_ptr<test::VtScreen> vt_;
  std::unique_ptr<TerminalFrontEnd> fe_;
  std::string written_;
};

TEST_F(HostMessagesOnPty, HeldWhileTheProgramHasTheTerminalAndPrintedOnceItIsBack) {
  struct Way {
    const char* name;
    std::function<void(HostMessagesOnPty&)> give_back;
    int status;  // of the pc::BreakRequest it ends with, 0: none
  };
  const Way ways[] = {
      {"release", [](HostMessagesOnPty& t) { t.fe_->Release(); }, 0},
      {"Ctrl+C",
       [](HostMessagesOnPty& t) {
         t.vt_->Char(U'c', VTERM_MOD_CTRL);
         pollfd p{t.slave_, POLLIN, 0};
         ASSERT_GT(poll(&p, 1, 10000), 0) << "Ctrl+C did not reach the terminal";
         t.fe_->Pump(t.m_);
       },
       130},
      {"SIGTERM",
       [](HostMessagesOnPty& t) {
         raise(SIGTERM);
         t.fe_->Wait(t.m_, t.clock_.Now() + 10'000'000'000, false);
       },
       128 + SIGTERM},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TearDown();
    written_.clear();
    SetUp();
    ShowScreenAndReport();
    int status = 0;
    try {
      way.give_back(*this);
    } catch (const pc::BreakRequest& b) {
      status = b.status;
    }
    EXPECT_EQ(status, way.status);
    ExpectMessageAfterRestore();
  }
}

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
