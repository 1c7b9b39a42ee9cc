// The one report of every run-time error: the number, a plain-language line
// for the numbers we know, advice, and a wait for any key.
#include "program/error_screen.hpp"

#include "screens/config_record.hpp"
#include "screens/program.hpp"
#include "screens/screen_frames.hpp"

namespace quillon {

namespace {

struct MessageEntry {
  int number;
  const char* text;
};

// Tested in this order; the blanks belong to the texts.
constexpr MessageEntry kMessages[] = {
    {6, "   TEXT FILE TOO LONG!   "},  {61, "      DISK is FULL!      "},
    {67, " TOO MANY Files on Disk! "}, {64, "   Invalid FILE NAME!    "},
    {53, "  Needed FILE not Found! "}, {71, "   DISK is NOT Ready!    "},
    {70, "Disk is WRITE-PROTECTED! "}, {72, "  Possible DISK DAMAGE!  "},
    {57, "  DEVICE - Check System"},   {24, "  DEVICE - Check System"},
    {25, "  DEVICE - Check System"},
};

constexpr const char* kAdvice[] = {
    "Please correct the problem.  The disk must remain",
    "in the drive (and must not be copy-protected) during",
    "the installation process.",
};

}  // namespace

const char* ErrorMessage(int error_number) {
  for (const MessageEntry& m : kMessages)
    if (m.number == error_number) return m.text;
  return "";
}

void ErrorScreen(Program& p, int error_number) {
  Runtime& rt = p.rt;
  DrawMenuFrame(p);
  p.ErrorCode = static_cast<std::int16_t>(error_number);

  rt.Locate(9, 20);
  rt.Print("Error Number: ");
  rt.PrintNumber(p.ErrorCode);
  rt.Color(15, 0);

  rt.Locate(11, 29);
  const std::string_view message = ErrorMessage(p.ErrorCode);
  if (!message.empty()) rt.PrintLine(message);

  for (int i = 0; i < 3; ++i) {
    rt.Locate(15 + i, 20);
    rt.PrintLine(kAdvice[i]);
  }
  rt.Locate(19, 20);
  rt.Print("Press RETURN to go on:");
  // The number row: every error has one.
  rt.Focus(9, 20);

  p.keys.KeyString = rt.InputKeys(1);
  // Whatever the failed operation left open under file number 2 goes; what
  // could not be written is dropped.
  rt.CloseQuietly(kConfigFileNumber);
}

}  // namespace quillon
