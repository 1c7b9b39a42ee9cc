/*
 * Parses items, lines and numbers from a ByteSource, looking at a byte with Peek before taking it,
 * so that a delimiter can end a field without becoming part of it. Each reader first demands at
 * least one byte, then gathers text under its own Budget and finally consumes one delimiter, which
 * leaves the source at the next field.
 */
#include "services/file_readers.hpp"

#include "pc/dos_files.hpp"
#include "pc/error.hpp"
#include "services/text.hpp"

namespace quillon {
namespace {

using pc::RuntimeError;
namespace err = pc::err;

// What one read consumes, the blanks, tabs and line feeds it skips or drops
// included, counts against the read limit: no input keeps a read going
// without bound.
class Budget {
 public:
  void Take() {
    // The check precedes the count: exactly kMaxRead bytes pass and the next one raises error 6.
    if (used_ >= pc::DosFiles::kMaxRead) throw RuntimeError(err::kOverflow);
    ++used_;
  }

 private:
  std::size_t used_ = 0;
};

void Append(Budget& budget, std::string& s, int c) {
  budget.Take();
  s += static_cast<char>(c);
}

void Skip(Budget& budget, ByteSource& in) {
  budget.Take();
  in.Get();
}

void SkipBlanks(Budget& budget, ByteSource& in) {
  while (in.Peek() == ' ') Skip(budget, in);
}

// One comma, or a carriage return with the line feed after it.
void ConsumeDelimiter(ByteSource& in) {
  const int c = in.Peek();
  if (c == ',') {
    in.Get();
  } else if (c == '\r') {
    in.Get();
    if (in.Peek() == '\n') in.Get();
  }
}

void RequireInput(ByteSource& in) {
  // Only a source already at its end fails; one with just blanks left yields an empty item.
  if (in.Peek() < 0) throw RuntimeError(err::kInputPastEnd);
}

}  // namespace

std::string ReadItemFrom(ByteSource& in) {
  RequireInput(in);
  Budget budget;
  SkipBlanks(budget, in);
  std::string item;
  if (in.Peek() == '"') {
    in.Get();
    for (int c = in.Get(); c >= 0 && c != '"'; c = in.Get()) Append(budget, item, c);
    // Text after the closing quote is not dropped: from "AB" CD the next read starts at C.
    for (int c = in.Peek(); c == ' ' || c == '\t' || c == '\n'; c = in.Peek()) Skip(budget, in);
    ConsumeDelimiter(in);
    return item;
  }
  for (int c = in.Peek(); c >= 0 && c != ',' && c != '\r'; c = in.Peek()) {
    if (c == '\t' || c == '\n') {
      Skip(budget, in);
    } else {
      Append(budget, item, in.Get());
    }
  }
  ConsumeDelimiter(in);
  return item;
}

std::string ReadLineFrom(ByteSource& in) {
  RequireInput(in);
  Budget budget;
  std::string line;
  for (int c = in.Peek(); c >= 0 && c != '\r'; c = in.Peek()) Append(budget, line, in.Get());
  ConsumeDelimiter(in);
  return line;
}

double ReadNumberFrom(ByteSource& in) {
  RequireInput(in);
  Budget budget;
  SkipBlanks(budget, in);
  std::string text;
  // Tabs and line feeds do not end the number: 1, tab, 2 gives the text 12.
  for (int c = in.Peek(); c >= 0 && c != ',' && c != ' ' && c != '\r'; c = in.Peek()) {
    if (c == '\t' || c == '\n') {
      Skip(budget, in);
    } else {
      Append(budget, text, in.Get());
    }
  }
  SkipBlanks(budget, in);
  ConsumeDelimiter(in);
  return Val(text);
}

}  // namespace quillon
