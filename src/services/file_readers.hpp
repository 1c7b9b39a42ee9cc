// The readers of sequential input: an item, a whole line, a number.
#pragma once

#include <string>

namespace quillon {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or -1 at the end (a byte of code 26 counts as the end).
  virtual int Peek() = 0;
  virtual int Get() = 0;
};

// Leading blanks skipped; a quoted item runs to the closing quote, any other
// to a comma or carriage return, line feeds and tabs dropped; the delimiter
// (a comma, or CR with its LF) is consumed. Error 62 at the end of the file,
// error 6 when the item, with the blanks, tabs and line feeds skipped or
// dropped on the way, is longer than the read limit.
std::string ReadItemFrom(ByteSource& in);
// Every character up to the carriage return or the end; CR and its LF are
// consumed. Error 62 at the end of the file, 6 past the read limit.
std::string ReadLineFrom(ByteSource& in);
// Leading blanks skipped; the number text runs to a comma, blank or CR; the
// blanks after it and one comma or CR LF are consumed. Error 6 past the read
// limit, as for an item.
double ReadNumberFrom(ByteSource& in);

}  // namespace quillon
