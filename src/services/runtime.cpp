/*
 * Carries out the program's screen, keyboard, timing, music, interrupt and file requests on the
 * shared Machine, turning 1-based rows and columns into 0-based ones. Active counts activity, and
 * Inkey compares that count between empty polls to tell an idle loop from a busy one. Pause and
 * Play share WaitUntil, whose last deadline lets music start on schedule. Failed argument checks
 * throw RuntimeError, while EndProgram throws ProgramEnd, which MainFlow's handlers let through.
 */
#include "services/runtime.hpp"

#include <cctype>
#include <cmath>

#include "pc/exact_math.hpp"
#include "pc/machine.hpp"
#include "pc/program_loader.hpp"
#include "services/file_readers.hpp"

namespace quillon {

namespace {

[[noreturn]] void Illegal() {
  throw RuntimeError(err::kIllegalFunctionCall);
}

// Holds no bytes of its own, so each read call can build a new one and go on from the file's
// position.
class FileSource final : public ByteSource {
 public:
  FileSource(pc::DosFiles& files, int number) : files_(files), number_(number) {}
  int Peek() override { return files_.Peek(number_); }
  int Get() override { return files_.Get(number_); }

 private:
  pc::DosFiles& files_;
  int number_;
};

}  // namespace

// --- Register block

void RegisterBlock::Set(int slot, std::int16_t value) {
  if (slot < 1 || slot > 9) Illegal();
  slots_[slot] = value;
}

std::int16_t RegisterBlock::Get(int slot) const {
  if (slot < 0 || slot > 9) Illegal();
  return slots_[slot];
}

pc::Registers RegisterBlock::ToRegisters() const {
  const auto u = [this](int i) { return static_cast<std::uint16_t>(slots_[i]); };
  return pc::Registers{u(0), u(1), u(2), u(3), u(4), u(5), u(6), u(7), u(8), u(9)};
}

void RegisterBlock::FromRegisters(const pc::Registers& r) {
  const std::uint16_t v[10] = {r.flags, r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es};
  for (int i = 0; i < 10; ++i) slots_[i] = static_cast<std::int16_t>(v[i]);
}

// --- Program control

Runtime::Runtime(pc::Machine& machine, std::string command_tail)
    : m_(machine), tail_(std::move(command_tail)) {
  const auto first = tail_.find_first_not_of(' ');
  tail_.erase(0, first == std::string::npos ? tail_.size() : first);
}

void Runtime::EndProgram(int status) {
  throw ProgramEnd{status};
}

void Runtime::CallByNumber(int n, std::initializer_list<std::function<void()>> routines) {
  Active();
  if (n < 1 || n > static_cast<int>(routines.size())) return;
  const auto& routine = *(routines.begin() + (n - 1));
  if (routine) routine();
}

void Runtime::Chain(const std::string& name) {
  Active();
  // The check runs while files and front end are still held, so a program that fails it leaves
  // both as they were.
  pc::CheckProgram(name);
  m_.files.CloseAllQuietly();
  m_.frontend().Release();
  // A return means the start failed; the front end is taken back before the error is thrown, so
  // that the error screen can draw. The files stay closed.
  const int error = pc::ExecProgram(name);
  m_.frontend().Reacquire();
  throw RuntimeError(error);
}

void Runtime::Resume() {
  if (!in_error_) throw RuntimeError(err::kResumeWithoutError);
  in_error_ = false;
}

// --- Screen and keyboard

std::uint8_t Runtime::Attribute() const {
  // Foreground 31 on background 1 gives 80h + 10h + 0Fh = 9Fh. Bit 3 of the background is dropped,
  // as bit 7 means blink.
  const int blink = fg_ >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | ((bg_ & 7) << 4) | (fg_ & 15));
}

void Runtime::Screen(int mode) {
  Active();
  if (mode != pc::kTextMode && mode != pc::kGraphicsMode) Illegal();
  // Asking again for the current mode on a touched screen does not set the mode, so DrawMenuFrame
  // calls Cls itself.
  if (mode != m_.video.mode() || !m_.video.touched()) {
    m_.video.SetMode(mode);
    if (mode == pc::kGraphicsMode) fg_ = 7, bg_ = 0;
  }
  // The title types in graphics mode, with long rests; a text screen is
  // the menu or a dialog.
  if (m_.speaker()) m_.speaker()->KeepOpen(mode == pc::kGraphicsMode);
}

void Runtime::Color(int foreground, int background) {
  Active();
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) Illegal();
  fg_ = foreground;
  bg_ = background;
}

void Runtime::Cls() {
  Active();
  m_.video.Clear(m_.video.text() ? Attribute() : 0x07);
  m_.video.SetCursor(0, 0);
}

void Runtime::Width(int columns) {
  Active();
  if (columns != 80) Illegal();
}

void Runtime::Locate(int row, int col) {
  Active();
  if (row < 1 || row > pc::Video::kRows || col < 1 || col > pc::Video::kCols) Illegal();
  m_.video.SetCursor(row - 1, col - 1);
  pending_wrap_ = false;
}

void Runtime::Focus(int row, int col) {
  Active();
  if (row < 1 || row > pc::Video::kRows || col < 1 || col > pc::Video::kCols) Illegal();
  m_.video.SetFocus(row - 1, col - 1);
}

void Runtime::PutChar(std::uint8_t ch) {
  pc::Video& v = m_.video;
  // A character in column 80 does not move the cursor on; the line ends only when another follows.
  // So a full row, or the corner at row 25, column 80, can be printed without a scroll.
  if (pending_wrap_) {
    pending_wrap_ = false;
    EndLine();
  }
  const int row = v.cursor_row(), col = v.cursor_col();
  if (v.graphics()) {
    v.DrawGlyph(row, col, ch);
  } else {
    v.SetCell(row, col, pc::Cell{ch, Attribute()});
  }
  if (col + 1 >= pc::Video::kCols) {
    pending_wrap_ = true;  // the cursor waits in the last column until more is printed
  } else {
    v.SetCursor(row, col + 1);
  }
}

void Runtime::Print(std::string_view text) {
  Active();
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
}

void Runtime::EndLine() {
  Active();
  // Without this, text printed after an 80-character PrintLine would skip a row.
  pending_wrap_ = false;
  pc::Video& v = m_.video;
  int row = v.cursor_row() + 1;
  if (row >= pc::Video::kRows) {
    v.ScrollUp(v.text() ? Attribute() : 0x07);
    row = pc::Video::kRows - 1;
  }
  v.SetCursor(row, 0);
}

std::string Runtime::Inkey() {
  m_.frontend().Pump(m_);
  std::string key = m_.keyboard.Pop();
  if (key.empty() && activity_at_empty_poll_ == activity_) {
    // Nothing but polls and mouse reads since the last empty poll: the
    // program is idle, so let the front end block until input or one tick.
    WaitForInput();
    key = m_.keyboard.Pop();
  }
  // After a key the stored value matches no real count, so the next empty poll returns at once. An
  // empty poll at activity 5 stores 5; another poll at 5 waits, but a Print in between makes it 6
  // and that poll does not wait.
  activity_at_empty_poll_ = key.empty() ? activity_ : ~0ULL;
  return key;
}

std::string Runtime::InputKeys(int n) {
  Active();
  if (n < 1 || n > 255) Illegal();
  std::string keys;
  while (static_cast<int>(keys.size()) < n) {
    m_.frontend().Pump(m_);
    const int c = m_.keyboard.PopChar();
    if (c >= 0) {
      keys += static_cast<char>(c);
      continue;
    }
    WaitForInput();
  }
  return keys;
}

void Runtime::WaitForInput() {
  m_.frontend().Wait(m_, pc::TickStart(pc::TickAt(m_.clock().Now()) + 1), true);
}

void Runtime::WaitUntil(pc::Nanos deadline) {
  m_.frontend().Pump(m_);
  while (m_.clock().Now() < deadline) m_.frontend().Wait(m_, deadline, false);
  // Kept as the planned time, not the actual wake-up, for Play to start from.
  waited_until_ = deadline;
}

void Runtime::Pause(double seconds) {
  Active();
  // Written as a negation so that NaN, which fails both comparisons, is refused too.
  if (!(seconds >= 0 && seconds <= 86400)) Illegal();
  const float ticks_f = static_cast<float>(seconds) * 18.20648193359375f;
  // Half a second is 9.1 ticks, rounded to 9. Counting starts at the current tick, already partly
  // gone, so the rest can be up to one tick shorter; zero seconds does not wait.
  const std::int64_t ticks = static_cast<std::int64_t>(pc::RoundHalfEven(ticks_f));
  const std::int64_t target = pc::TickAt(m_.clock().Now()) + ticks;
  WaitUntil(pc::TickStart(target));
}

void Runtime::Play(std::string_view music) {
  Active();
  const std::vector<pc::Note> notes = pc::ParseMusic(music);
  // Music that follows a pause (the title's click after each letter) is due
  // when the pause ended: on a real clock the wake-up comes late, by up to
  // a few milliseconds on a busy machine, and the lateness is the system's,
  // not the program's.
  constexpr pc::Nanos kWakeUp = 20'000'000;
  const pc::Nanos now = m_.clock().Now();
  // Three milliseconds after a deadline the music is timed from that deadline; 30 after, from now.
  // The initial -1 means nothing has been waited for yet.
  pc::Nanos t = waited_until_ >= 0 && now - waited_until_ < kWakeUp ? waited_until_ : now;
  for (const pc::Note& note : notes) {
    if (note.frequency_hz > 0 && m_.speaker())
      m_.speaker()->Tone(note.frequency_hz, t, note.sounding);
    // Each start is added to the schedule, not read from the clock, so late wake-ups do not add
    // up.
    t += note.length();
    WaitUntil(t);
  }
}

void Runtime::Interrupt(int number, RegisterBlock& block) {
  if (number < 0 || number > 255) Illegal();
  pc::Registers r = block.ToRegisters();
  // A mouse read is no activity: a poll loop that reads the mouse between
  // polls is still idle.
  if (!(number == 0x33 && r.ax == 3)) Active();
  // An unanswered call leaves the block as it went in; MouseRead counts on that.
  if (m_.interrupts.Call(number, r)) block.FromRegisters(r);
}

// --- Files

void Runtime::Open(const std::string& name, char mode, int number, int record_length) {
  Active();
  const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(mode)));
  if (m != 'I' && m != 'O') throw RuntimeError(err::kBadFileMode);
  if (record_length < 1 || record_length > 32767) Illegal();
  m_.files.Open(name, m == 'I' ? pc::FileMode::kInput : pc::FileMode::kOutput, number,
                record_length);
}

void Runtime::Close(int number) {
  Active();
  m_.files.Close(number);
}

void Runtime::LockSaves(const std::vector<std::string>& names) {
  Active();
  m_.files.LockSaves(names);
}

void Runtime::UnlockSaves() {
  m_.files.UnlockSaves();
}

// Cannot throw, so a call from SaveConfig's handler does not replace the error being handled.
void Runtime::CloseQuietly(int number) noexcept {
  m_.files.CloseQuietly(number);
}

std::string Runtime::ReadItem(int number) {
  Active();
  FileSource in(m_.files, number);
  return ReadItemFrom(in);
}

std::string Runtime::ReadLine(int number) {
  Active();
  FileSource in(m_.files, number);
  return ReadLineFrom(in);
}

double Runtime::ReadNumber(int number) {
  Active();
  FileSource in(m_.files, number);
  return ReadNumberFrom(in);
}

void Runtime::WriteText(int number, std::string_view text) {
  Active();
  m_.files.Write(number, text);
}

void Runtime::WriteNumber(int number, double v) {
  WriteText(number, NumberText(v));
}

void Runtime::WriteLineEnd(int number) {
  WriteText(number, "\r\n");
}

}  // namespace quillon
