// Prints the program's option table (OptionTable()) as JSON, for the checks
// of the manual page and the shell completion: the names, value names,
// choices and help text the program itself parses and shows.
#include <cstdio>
#include <string>

#include "app/command_line.hpp"

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

}  // namespace

int main() {
  std::string out = "[\n";
  bool first = true;
  for (const quillon::OptionInfo& o : quillon::OptionTable()) {
    if (!first) out += ",\n";
    first = false;
    out += "  {\"name\": " + Quoted(o.name) + ", \"short\": ";
    out += o.short_name != 0 ? Quoted(std::string(1, o.short_name)) : "null";
    out += ", \"value\": " + (o.value.empty() ? std::string("null") : Quoted(o.value));
    out += ", \"help\": " + Quoted(o.help) + ", \"choices\": [";
    for (std::size_t i = 0; i < o.choices.size(); ++i) {
      if (i > 0) out += ", ";
      out += Quoted(o.choices[i]);
    }
    out += "]}";
  }
  out += "\n]\n";
  return std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
