// The terminal front end in this process on a pseudo-terminal whose other
// side is a terminal emulator (libvterm), on the virtual clock: what it
// writes is fed to the emulator, and input written to the other side
// reaches it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/terminal_frontend.hpp"
#include "pc/machine.hpp"
#include "pty.hpp"
#include "vt_screen.hpp"

namespace quillon::terminal {

class FrontEndOnPty : public ::testing::Test {
 protected:
  void TearDown() override {
    fe_.reset();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  void Open(const std::string& term = "xterm-256color", Charset charset = Charset::kLocale) {
    OpenPty();
    StartFrontEnd(term, charset);
  }
  // The pseudo-terminal and the emulator on its other side.
  void OpenPty() {
    modes_before_ = test::OpenUtf8Pty(25, 80, master_, slave_);
    vt_ = std::make_unique<test::VtScreen>(25, 80, [this](std::string_view s) {
      ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    });
  }
  // The front end on it.
  void StartFrontEnd(const std::string& term = "xterm-256color",
                     Charset charset = Charset::kLocale) {
    fe_ = std::make_unique<TerminalFrontEnd>(TerminalConfig{slave_, slave_, term, charset});
    // As the session does: the driver where the user has a pointer.
    if (fe_->HasPointer()) m_.mouse.Install(m_.interrupts);
    m_.SetFrontEnd(fe_.get());
  }

  // What the front end wrote, into the emulator (and written_); the number
  // of bytes.
  std::size_t Drain() {
    return test::ReadWhileComing(master_, [this](std::string_view piece) {
      written_.append(piece);
      vt_->Feed(piece);
    });
  }

  // Input in, screen out: a wait that ends at once, as a poll that found
  // nothing twice makes it.
  std::size_t Pump() {
    fe_->Wait(m_, clock_.Now(), true);
    return Drain();
  }

  // Lets input written to the master reach the front end.
  void Deliver() {
    pollfd p{slave_, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 2000), 0) << "no input reached the terminal";
    Pump();
  }

  void DrawText(int row, int col, const std::string& text, std::uint8_t attr = 0x0F) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      m_.video.SetCell(row, col + static_cast<int>(i),
                       pc::Cell{static_cast<std::uint8_t>(text[i]), attr});
    }
  }

  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (std::string k = m_.keyboard.Pop(); !k.empty(); k = m_.keyboard.Pop()) keys.push_back(k);
    return keys;
  }

  // An INT 33h call; the registers it returns.
  pc::Registers Driver(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    pc::Registers r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    m_.mouse.Handle(r);
    return r;
  }
  int MouseButtons() { return Driver(3).bx; }

  void ExpectRestored() {
    EXPECT_FALSE(vt_->alt_screen());
    EXPECT_TRUE(vt_->cursor_visible());
    EXPECT_EQ(vt_->mouse_mode(), VTERM_PROP_MOUSE_NONE);
    termios now{};
    tcgetattr(slave_, &now);
    EXPECT_EQ(now.c_lflag, modes_before_.c_lflag);
    EXPECT_EQ(now.c_iflag, modes_before_.c_iflag);
    EXPECT_EQ(now.c_oflag, modes_before_.c_oflag);
  }

  pc::VirtualClock clock_;
  pc::Machine m_{clock_};
  int master_ = -1, slave_ = -1;
  termios modes_before_{};
  std::unique_ptr<test::VtScreen> vt_;
  std::unique_ptr<TerminalFrontEnd> fe_;
  std::string written_;
};

}  // namespace quillon::terminal
