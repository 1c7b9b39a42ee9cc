#include "services/file_readers.hpp"

#include "pc/dos_files.hpp"
#include "pc/error.hpp"
#include "services/text.hpp"

namespace quillon {
namespace {

using pc::RuntimeError;
namespace err = pc::err;

void Append(std::string& s, int c) {
  if (s.size() >= pc::DosFiles::kMaxRead) throw RuntimeError(err::kOverflow);
  s += static_cast<char>(c);
}

void SkipBlanks(ByteSource& in) {
  while (in.Peek() == ' ') in.Get();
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
  if (in.Peek() < 0) throw RuntimeError(err::kInputPastEnd);
}

}  // namespace

std::string ReadItemFrom(ByteSource& in) {
  RequireInput(in);
  SkipBlanks(in);
  std::string item;
  if (in.Peek() == '"') {
    in.Get();
    for (int c = in.Get(); c >= 0 && c != '"'; c = in.Get()) Append(item, c);
    for (int c = in.Peek(); c == ' ' || c == '\t' || c == '\n'; c = in.Peek()) in.Get();
    ConsumeDelimiter(in);
    return item;
  }
  for (int c = in.Peek(); c >= 0 && c != ',' && c != '\r'; c = in.Peek()) {
    in.Get();
    if (c != '\t' && c != '\n') Append(item, c);
  }
  ConsumeDelimiter(in);
  return item;
}

std::string ReadLineFrom(ByteSource& in) {
  RequireInput(in);
  std::string line;
  for (int c = in.Peek(); c >= 0 && c != '\r'; c = in.Peek()) Append(line, in.Get());
  ConsumeDelimiter(in);
  return line;
}

double ReadNumberFrom(ByteSource& in) {
  RequireInput(in);
  SkipBlanks(in);
  std::string text;
  for (int c = in.Peek(); c >= 0 && c != ',' && c != ' ' && c != '\r'; c = in.Peek()) {
    in.Get();
    if (c != '\t' && c != '\n') Append(text, c);
  }
  SkipBlanks(in);
  ConsumeDelimiter(in);
  return Val(text);
}

}  // namespace quillon
