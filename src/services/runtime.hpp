// The run-time services: the only way the program reaches the machine.
// Rows and columns count from 1 here. Every failure is a pc::RuntimeError.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.hpp"
#include "pc/error.hpp"
#include "pc/interrupts.hpp"
#include "services/text.hpp"

namespace quillon {

namespace pc {
class Machine;
}

using pc::RuntimeError;
namespace err = pc::err;

// Thrown to end the program; the session (Session::Run) returns status.
struct ProgramEnd {
  int status = 0;
};

// An error raised while the error screen runs: the program ends with a short
// message giving the number.
struct FatalError {
  int number = 0;
};

// Register block of the software interrupt: slots 0 flags, 1 AX, 2 BX, 3 CX,
// 4 DX, 5 SI, 6 DI, 7 BP, 8 DS, 9 ES.
class RegisterBlock {
 public:
  // Slot 1..9; error 5 otherwise.
  void Set(int slot, std::int16_t value);
  // Slot 0..9; error 5 otherwise.
  std::int16_t Get(int slot) const;
  pc::Registers ToRegisters() const;
  void FromRegisters(const pc::Registers& r);

 private:
  std::array<std::int16_t, 10> slots_{};
};

class Runtime {
 public:
  Runtime(pc::Machine& machine, std::string command_tail);

  // --- Program control
  [[noreturn]] void EndProgram(int status = 0);
  // The text typed after the program's name, leading blanks removed.
  const std::string& CommandTail() const { return tail_; }
  // Calls the n-th routine (from 1); nothing for n outside the list.
  void CallByNumber(int n, std::initializer_list<std::function<void()>> routines);
  // Starts ./name in place of this program; never returns. Error 53 when the
  // file is missing, another number when it cannot be started.
  [[noreturn]] void Chain(const std::string& name);
  // The error state of the handler: entered when an error is caught, left by
  // Resume (error 20 when no error is being handled).
  void EnterErrorState() { in_error_ = true; }
  void Resume();

  // --- Screen and keyboard
  void Screen(int mode);  // 0 or 2, else error 5; a change of mode clears
  void Color(int foreground, int background);
  void Cls();
  void Width(int columns);        // 80 only (else error 5)
  void Locate(int row, int col);  // 1..25, 1..80, else error 5
  void Print(std::string_view text);
  void EndLine();
  void PrintLine(std::string_view text) {
    Print(text);
    EndLine();
  }
  void PrintNumber(double v) { Print(NumberText(v)); }
  // Where the user's attention is on this screen (the highlighted item, the
  // prompt): 1..25, 1..80, else error 5. Nothing is drawn and the cursor
  // stays; a screen reader's front end puts its cursor there. A clear or a
  // change of mode forgets it.
  void Focus(int row, int col);
  // Returns at once: "" when no key waits, else one key string.
  std::string Inkey();
  // Waits for n characters, no echo; an extended key gives code 0 now and its
  // scan code to the next read.
  std::string InputKeys(int n);
  // Waits seconds (0..86400, else error 5) counted in timer ticks, rounded to
  // the nearest tick; the keyboard is not looked at.
  void Pause(double seconds);
  // Plays a music string in the foreground.
  void Play(std::string_view music);
  // Software interrupt: nothing happens for a null vector.
  void Interrupt(int number, RegisterBlock& block);

  // --- Graphics (mode 2), coordinates in pixels after Window
  void Window(int x1, int y1, int x2, int y2);
  void PSet(int x, int y);
  void Line(int x1, int y1, int x2, int y2);
  void LineRelative(int dx, int dy, int colour);
  void Arc(int cx, int cy, double radius, double start, double end);
  // Saves the rectangle into words: word 0 the width in bits, word 1 the
  // height, then the rows, each padded to whole bytes. Error 5 when the
  // buffer is too small.
  void GetRect(int x1, int y1, int x2, int y2, std::vector<std::int16_t>& buffer);
  void PutXor(int x, int y, const std::vector<std::int16_t>& buffer);
  int pen_x() const { return pen_x_; }
  int pen_y() const { return pen_y_; }

  // --- Sequential files; mode 'I' or 'O'
  void Open(const std::string& name, char mode, int number, int record_length);
  void Close(int number);
  void CloseQuietly(int number) noexcept;
  std::string ReadItem(int number);
  std::string ReadLine(int number);
  double ReadNumber(int number);
  void WriteText(int number, std::string_view text);
  void WriteNumber(int number, double v);
  void WriteLineEnd(int number);
  // One save at a time among the instances that write the files named:
  // held from LockSaves to UnlockSaves, with the signals that end a run
  // held back meanwhile (see pc::DosFiles::LockSaves). UnlockSaves acts on
  // a signal that came in between, which may end the run.
  void LockSaves(const std::vector<std::string>& names);
  void UnlockSaves();

  // Current text colours.
  int foreground() const { return fg_; }
  int background() const { return bg_; }

 private:
  // Every service but a poll and a mouse read marks activity, so that only a
  // poll after an empty poll with nothing else between may block.
  void Active() { ++activity_; }
  // Lets the front end block until input arrives or the next timer tick.
  void WaitForInput();
  void WaitUntil(pc::Nanos deadline);
  std::uint8_t Attribute() const;
  void PutChar(std::uint8_t ch);

  pc::Machine& m_;
  std::string tail_;
  bool in_error_ = false;
  int fg_ = 7, bg_ = 0;
  int pen_x_ = 0, pen_y_ = 0;
  bool pending_wrap_ = false;
  std::uint64_t activity_ = 0;
  std::uint64_t activity_at_empty_poll_ = ~0ULL;
  // The deadline the last pause ended at.
  pc::Nanos waited_until_ = -1;
};

}  // namespace quillon
