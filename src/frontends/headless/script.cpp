#include "frontends/headless/script.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "frontends/common/keys.hpp"
#include "pc/mouse_driver.hpp"

namespace quillon::headless {
namespace {

// The text screen's rows and columns, and the largest driver unit a move
// may name (the driver keeps the pointer on the screen).
constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kMaxUnit = 32767;

// Script files are read whole: this much at most.
constexpr std::uintmax_t kMaxScriptBytes = 16 * 1024 * 1024;

int ButtonMask(const std::string& name) {
  if (name == "left") return 1;
  if (name == "right") return 2;
  if (name == "middle") return 4;
  return 0;
}

}  // namespace

std::vector<Event> ParseScript(std::string_view text) {
  std::vector<Event> events;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    Event ev;
    if (word[0] == '@' || word[0] == '+') {
      char* end = nullptr;
      const double seconds = std::strtod(word.c_str() + 1, &end);
      if (end == word.c_str() + 1 || *end != '\0' || !(seconds >= 0) || seconds > 1e6)
        throw ScriptError(number, "bad time \"" + word + "\"");
      ev.when = word[0] == '@' ? Event::When::kAt : Event::When::kAfter;
      ev.time = static_cast<pc::Nanos>(seconds * 1e9 + 0.5);
      if (!(words >> word)) throw ScriptError(number, "time without an event");
    }
    const std::string command = word;
    std::vector<std::string> args;
    for (std::string a; words >> a;) args.push_back(a);
    const auto need = [&](std::size_t n) {
      if (args.size() < n)
        throw ScriptError(number, command + " needs " + std::to_string(n) + " arguments");
    };
    // A whole number from lo to hi.
    const auto integer = [&](std::size_t i, int lo, int hi) {
      int v = 0;
      if (!frontends::ParseDecimal(args[i], v))
        throw ScriptError(number, "bad number \"" + args[i] + "\"");
      if (v < lo || v > hi)
        throw ScriptError(number, "number " + args[i] + " out of range " + std::to_string(lo) +
                                      ".." + std::to_string(hi));
      return v;
    };
    const auto button = [&](std::size_t i) {
      const int mask = args.size() > i ? ButtonMask(args[i]) : 1;
      if (mask == 0) throw ScriptError(number, "bad button \"" + args[i] + "\"");
      return mask;
    };
    if (command == "key") {
      need(1);
      auto key = frontends::PcKeyByName(args[0]);
      if (!key) throw ScriptError(number, "unknown key \"" + args[0] + "\"");
      ev.action = KeyAction{*key};
      events.push_back(ev);
    } else if (command == "type") {
      const auto pos = line.find("type") + 5;
      const std::string rest = pos <= line.size() ? line.substr(pos) : std::string();
      for (char c : rest) {
        ev.action = KeyAction{std::string(1, c)};
        events.push_back(ev);
        ev.when = Event::When::kIdle;  // the rest follow one by one
        ev.time = 0;
      }
    } else if (command == "move" || command == "cell") {
      need(2);
      const bool move = command == "move";
      const int a = move ? integer(0, 0, kMaxUnit) : integer(0, 1, kRows);
      const int b = move ? integer(1, 0, kMaxUnit) : integer(1, 1, kCols);
      ev.action =
          move ? MoveAction{a, b} : MoveAction{pc::MouseUnitsOf(b - 1), pc::MouseUnitsOf(a - 1)};
      events.push_back(ev);
    } else if (command == "press" || command == "release") {
      const int mask = button(0);
      if (command == "press") {
        ev.action = PressAction{mask};
      } else {
        ev.action = ReleaseAction{mask};
      }
      events.push_back(ev);
    } else if (command == "click") {
      need(2);
      const int row = integer(0, 1, kRows), col = integer(1, 1, kCols);
      const int mask = button(2);
      ev.action = MoveAction{pc::MouseUnitsOf(col - 1), pc::MouseUnitsOf(row - 1)};
      events.push_back(ev);
      Event same{Event::When::kAfter, 0, PressAction{mask}};
      events.push_back(same);
      same.action = ReleaseAction{mask};
      events.push_back(same);
    } else if (command == "snapshot") {
      need(1);
      ev.action = SnapshotAction{args[0]};
      events.push_back(ev);
    } else {
      throw ScriptError(number, "unknown event \"" + command + "\"");
    }
  }
  return events;
}

std::vector<Event> LoadScript(const std::string& path) {
  const auto fail = [&path](const std::string& why) {
    return ScriptError("cannot read script \"" + path + "\": " + why);
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw fail(std::strerror(EISDIR));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fail(std::strerror(errno));
  // Read in pieces up to the limit and one byte more, so that a file that
  // grows or has no size (a pipe) is held to the limit too.
  std::string text;
  char piece[65536];
  while (text.size() <= kMaxScriptBytes &&
         in.read(piece, static_cast<std::streamsize>(sizeof piece)).gcount() > 0)
    text.append(piece, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw fail(std::strerror(errno));
  if (text.size() > kMaxScriptBytes) throw fail("larger than 16 MB");
  try {
    return ParseScript(text);
  } catch (const ScriptError& e) {
    throw ScriptError(path + ": " + e.what());
  }
}

}  // namespace quillon::headless
