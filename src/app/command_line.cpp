/*
 * Turns argv into a CommandLine, and makes the help text and the option list, from a single table
 * of rows, so a new row reaches all of them. Parsing derives getopt's tables from the rows, maps
 * each returned code back to its row, checks the value against the row's choices and lets the
 * row's function store the result. A false from that function becomes a usage error. The scan runs
 * on getopt's global variables, so two parses must not run at the same time.
 */
#include "app/command_line.hpp"

#include <getopt.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "app/frontend_table.hpp"
#include "app/version.hpp"

namespace quillon {
namespace {

// What each option does to the command line, once getopt has found it and
// its value is one of its choices (choice: that value's place among them).
using Apply = bool (*)(CommandLine& c, const char* value, std::size_t choice, std::FILE* err);
// The values an option takes when they are a fixed set.
using Choices = std::vector<std::string> (*)();

struct OptionSpec {
  const char* name;
  char short_name;    // 0: long only
  const char* value;  // the value's name in the help; nullptr: takes none
  const char* help;
  // A function rather than a list, so the names are made when needed; the front-end table behind
  // --display is not touched during static initialization.
  Choices choices;  // nullptr: any value (the option checks it)
  Apply apply;
};

constexpr const char* kTry = "Try 'quillon --help' for more information.\n";

// The result is false on every path, so a check can return this call directly as its own failure.
// A null err only drops the message.
bool InvalidValue(std::FILE* err, const char* option, const char* value, const std::string& valid) {
  if (err == nullptr) return false;
  std::fprintf(err, "quillon: invalid argument '%s' for '--%s'\nValid arguments are: %s\n", value,
               option, valid.c_str());
  return false;
}

// Taking the table as a template argument gives each table its own plain function without
// parameters, which is what Choices needs. The names keep the table's order, so a name's place is
// also its row's index.
template <const auto& kNames>
std::vector<std::string> NamesOf() {
  std::vector<std::string> names;
  for (const auto& n : kNames) names.emplace_back(n.name);
  return names;
}

// An option's value by its name on the command line.
template <typename Value>
struct NamedValue {
  const char* name;
  Value value;
};
constexpr NamedValue<Charset> kCharsetNames[] = {
    {"utf-8", Charset::kUtf8},
    {"ascii", Charset::kAscii},
};
constexpr NamedValue<GraphicsChoice> kGraphicsNames[] = {
    {"auto", GraphicsChoice::kAuto},     {"sixel", GraphicsChoice::kSixel},
    {"kitty", GraphicsChoice::kKitty},   {"braille", GraphicsChoice::kBraille},
    {"blocks", GraphicsChoice::kBlocks},
};
constexpr NamedValue<bool> kScalingNames[] = {{"fit", false}, {"integer", true}};

// Row order is the order of the help and also sets the codes of long-only options. The lambdas
// capture nothing, so they convert to Apply pointers. Where the value's name is nullptr the option
// takes no argument, and its lambda must not read the value.
const OptionSpec kOptions[] = {
    {"directory", 'C', "DIR",
     "run in the package directory DIR; a relative DIR goes on from an earlier -C", nullptr,
     [](CommandLine& c, const char* v, std::size_t, std::FILE*) {
       // As git, make and tar take it: each -C from where the one before
       // went.
       if (c.directory.empty() || v[0] == '/') {
         c.directory = v;
       } else if (v[0] != '\0') {
         // The directory is not empty here, so back() is valid. For example, -C a -C b/ -C c goes
         // from "a" to "a/b/" to "a/b/c", while a later -C /x replaces it all. An empty DIR after
         // another changes nothing.
         if (c.directory.back() != '/') c.directory += '/';
         c.directory += v;
       }
       return true;
     }},
    {"demo", 0, nullptr, "run the demo package (a copy of it in the user's data folder)", nullptr,
     [](CommandLine& c, const char*, std::size_t, std::FILE*) {
       c.demo = true;
       return true;
     }},
    {"display", 0, "NAME",
     "window, terminal or headless (default: a window where a display opens, else the "
     "terminal)",
     FrontEndChoices,
     [](CommandLine& c, const char* v, std::size_t, std::FILE*) {
       // This is the table's own spelling, not the user's: "--display=WINDOW" stores "window", so
       // the exact comparison in the window's factory works.
       c.options.display = v;
       return true;
     }},
    {"script", 0, "FILE", "headless: the input events to play", nullptr,
     [](CommandLine& c, const char* v, std::size_t, std::FILE*) {
       c.script = v;
       return true;
     }},
    {"snapshot", 0, "FILE",
     "headless: write the last screen to FILE (.png picture, else text); may be repeated", nullptr,
     [](CommandLine& c, const char* v, std::size_t, std::FILE*) {
       c.options.snapshots.emplace_back(v);
       return true;
     }},
    {"charset", 0, "SET",
     "terminal: utf-8, or ascii (7-bit, the terminal's line drawing); default: the locale's",
     NamesOf<kCharsetNames>,
     [](CommandLine& c, const char*, std::size_t choice, std::FILE*) {
       // choice indexes the table named in this row's choices column; the two must stay the same
       // table, or the index would pick a wrong value or run past the end.
       c.options.charset = kCharsetNames[choice].value;
       return true;
     }},
    {"graphics", 0, "STYLE", "terminal graphics: auto, sixel, kitty, braille or blocks",
     NamesOf<kGraphicsNames>,
     [](CommandLine& c, const char*, std::size_t choice, std::FILE*) {
       c.options.graphics = kGraphicsNames[choice].value;
       return true;
     }},
    {"capture-dir", 0, "DIR",
     "where Ctrl+F5 puts screenshots (default: the pictures folder, else home)", nullptr,
     [](CommandLine& c, const char* v, std::size_t, std::FILE*) {
       c.options.capture_dir = v;
       return true;
     }},
    {"record", 0, "FILE", "record the input as a headless script, as it happens", nullptr,
     [](CommandLine& c, const char* v, std::size_t, std::FILE*) {
       c.options.record = v;
       return true;
     }},
    {"wav", 0, "FILE", "write the speaker to FILE as a WAV (48 kHz, 16-bit, mono)", nullptr,
     [](CommandLine& c, const char* v, std::size_t, std::FILE*) {
       c.options.wav = v;
       return true;
     }},
    {"fullscreen", 0, nullptr, "window: start in full screen (Alt+Enter or F11 toggle it)", nullptr,
     [](CommandLine& c, const char*, std::size_t, std::FILE*) {
       c.options.window.fullscreen = true;
       return true;
     }},
    {"scale", 0, "N", "window: open it at N times 640 x 480 (1 to 9)", nullptr,
     [](CommandLine& c, const char* v, std::size_t, std::FILE* err) {
       // Exactly one digit from 1 to 9 passes, so "", "0", "10" and "2x" are all refused, and the
       // subtraction below turns '3' into 3.
       if (std::strlen(v) != 1 || v[0] < '1' || v[0] > '9') {
         return InvalidValue(err, "scale", v, "1 to 9");
       }
       c.options.window.scale = v[0] - '0';
       return true;
     }},
    {"scaling", 0, "HOW", "window: fit (the largest 4:3 area) or integer (whole multiples)",
     NamesOf<kScalingNames>,
     [](CommandLine& c, const char*, std::size_t choice, std::FILE*) {
       c.options.window.integer_scaling = kScalingNames[choice].value;
       return true;
     }},
    {"no-mouse", 0, nullptr, "run without a mouse driver", nullptr,
     [](CommandLine& c, const char*, std::size_t, std::FILE*) {
       c.options.mouse = false;
       return true;
     }},
    {"no-sound", 0, nullptr, "keep the speaker silent (the timing stays the same)", nullptr,
     [](CommandLine& c, const char*, std::size_t, std::FILE*) {
       c.options.sound = false;
       return true;
     }},
    {"accessible", 0, nullptr,
     "for screen readers: the cursor on the focus, graphics as text (also "
     "QUILLON_ACCESSIBLE=1)",
     nullptr,
     [](CommandLine& c, const char*, std::size_t, std::FILE*) {
       c.options.accessible = true;
       return true;
     }},
    {"help", 'h', nullptr, "show this help and end", nullptr,
     [](CommandLine& c, const char*, std::size_t, std::FILE*) {
       // Success is returned here too; the parse loop looks at the action straight after and stops
       // there.
       c.action = CommandLine::Action::kHelp;
       return true;
     }},
    {"version", 'V', nullptr, "show the version and end", nullptr,
     [](CommandLine& c, const char*, std::size_t, std::FILE*) {
       c.action = CommandLine::Action::kVersion;
       return true;
     }},
};

// Names joined by ", " and a last " or ".
std::string JoinAlternatives(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Two names give "utf-8 or ascii" and three give "window, terminal or headless"; a single name
    // stands alone.
    if (i > 0) joined += i + 1 == names.size() ? " or " : ", ";
    joined += names[i];
  }
  return joined;
}

// The option's value checked against its choices, then applied.
bool ApplyOption(const OptionSpec& o, CommandLine& c, const char* value, std::FILE* err) {
  std::size_t choice = 0;
  if (o.choices != nullptr) {
    const std::vector<std::string> names = o.choices();
    // A name in any letter case ("UTF-8", the locale's own spelling).
    const auto it = std::find_if(names.begin(), names.end(), [value](const std::string& n) {
      return strcasecmp(n.c_str(), value) == 0;
    });
    // The whole name must match: "six" is not taken for "sixel".
    if (it == names.end()) return InvalidValue(err, o.name, value, JoinAlternatives(names));
    choice = static_cast<std::size_t>(it - names.begin());
    // Passes the listed spelling instead of the typed one. The pointer belongs to the local names,
    // which end with this call, so apply must copy the text if it keeps it.
    return o.apply(c, it->c_str(), choice, err);
  }
  return o.apply(c, value, choice, err);
}

// Long options without a short letter get codes above any character.
constexpr int kLongOnly = 256;

// The value getopt_long returns for row i: "directory" gives 'C', while "demo" at index 1 gives
// 257. Codes must differ between rows, and no row may use '?' as its letter, since getopt returns
// that for errors.
int Code(std::size_t i) {
  const OptionSpec& o = kOptions[i];
  return o.short_name != 0 ? o.short_name : kLongOnly + static_cast<int>(i);
}

// The help's width, and where an option's text begins.
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpColumn = 28;

// An option's line of the help: its names, then its text from kHelpColumn
// (on a line of its own when the names reach it), broken between words
// before kHelpWidth.
std::string WrapHelp(std::string names, const std::string& help) {
  std::string text;
  // Leaves at least two blanks between names and text. "  -C, --directory=DIR" has 21 characters,
  // so it stays on the line and is padded to 28; names of 27 or more get their own line.
  if (names.size() + 2 > kHelpColumn) {
    text = names + "\n";
    names.clear();
  }
  std::string line = names;
  line.resize(kHelpColumn, ' ');
  // Tells whether the current line has no help word yet. Without it, a word too wide for the
  // column would flush blank lines first; with it, the word is placed and simply overruns.
  bool empty = true;
  std::size_t at = 0;
  while (at < help.size()) {
    std::size_t end = help.find(' ', at);
    if (end == std::string::npos) end = help.size();
    const std::string_view word(help.data() + at, end - at);
    // The 1 is the blank before the word. Because of >=, a line that would reach 80 characters is
    // broken, so a wrapped line has at most 79.
    if (!empty && line.size() + 1 + word.size() >= kHelpWidth) {
      text += line + "\n";
      line.assign(kHelpColumn, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
    // Steps over the blank; after the last word this goes past the end and stops the loop, leaving
    // the final line for the return to add.
    at = end + 1;
  }
  return text + line + "\n";
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv, std::FILE* err) {
  CommandLine c;
  std::vector<option> longs;
  std::string shorts = "+";  // options end at the first non-option
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionSpec& o = kOptions[i];
    // The null flag pointer makes getopt_long return the row's code instead of storing it.
    longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, Code(i)});
    if (o.short_name != 0) {
      shorts += o.short_name;
      // The colon marks a letter that needs a value; with the present rows the string ends up as
      // "+C:hV".
      if (o.value) shorts += ':';
    }
  }
  // getopt_long finds the end of the array by this all-zero entry.
  longs.push_back({nullptr, 0, nullptr, 0});

  // getopt names the program by argv[0] in its messages; they say
  // "quillon" however the program was started.
  std::vector<char*> args(argv, argv + argc);
  static char name[] = "quillon";
  // An argv with no entries still needs a slot for the name set below.
  if (args.empty()) args.push_back(name);
  args[0] = name;
  args.push_back(nullptr);
  // Leaves out the closing nullptr, as argc does.
  const int n = static_cast<int>(args.size()) - 1;

  // Zero rather than 1 also resets getopt's hidden position, which an earlier parse that returned
  // midway could have left inside a group of short letters.
  optind = 0;  // a whole new scan
  opterr = err != nullptr;
  while (true) {
    const int code = getopt_long(n, args.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    // Stays false when no row has the code, so getopt's '?' for an unknown option or a lacking
    // value ends as a usage error.
    bool ok = false;
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
      if (Code(i) == code) ok = ApplyOption(kOptions[i], c, optarg, err);
    }
    // --help and --version act as soon as they are read: the first of them
    // wins, and nothing after it is looked at (nor any error there).
    if (c.action == CommandLine::Action::kHelp || c.action == CommandLine::Action::kVersion)
      return c;
    if (!ok) {
      if (err) std::fputs(kTry, err);
      c.action = CommandLine::Action::kUsageError;
      return c;
    }
  }
  // optind now stands at the first argument after the options, past a "--" if there was one. For
  // example, "--no-sound HD x" gives the tail "HD x".
  for (int i = optind; i < n; ++i) {
    if (!c.options.command_tail.empty()) c.options.command_tail += ' ';
    c.options.command_tail += args[static_cast<std::size_t>(i)];
  }
  // Checked after the scan so the order of the two options does not matter; --help or --version
  // has already returned by then.
  if (c.demo && !c.directory.empty()) {
    if (err)
      std::fprintf(err, "quillon: --demo and --directory name two packages; give one\n%s", kTry);
    c.action = CommandLine::Action::kUsageError;
  }
  return c;
}

std::string HelpText() {
  std::string text =
      "Usage: quillon [OPTION]... [HD]\n"
      "Start the training package in the current directory: the title, then the menu.\n"
      "With HD (any letter case), read DISK.INF and end at once.\n"
      "\n";
  for (const OptionSpec& o : kOptions) {
    // Six blanks take the place of "  -C, ", so the long names line up whether or not a row has a
    // letter.
    std::string line = o.short_name != 0 ? std::string("  -") + o.short_name + ", " : "      ";
    line += "--";
    line += o.name;
    if (o.value) {
      line += '=';
      line += o.value;
    }
    text += WrapHelp(line, o.help);
  }
  text +=
      "\n"
      "Options come before the command tail; \"--\" ends them.\n"
      "\n"
      "Exit status: 0 normal end; 1 an error inside the error screen; 2 usage or\n"
      "environment; 3 headless script used up; 4 an output file or stream cannot be\n"
      "written; 5 the display was lost; 128+N ended by signal N.\n"
      "\n"
      "Report bugs to: " QUILLON_BUG_REPORT "\n";
  return text;
}

std::vector<OptionInfo> OptionTable() {
  std::vector<OptionInfo> table;
  for (const OptionSpec& o : kOptions) {
    // A null value name becomes "" because a std::string must not be built from a null pointer;
    // OptionInfo uses the empty string for an option without a value.
    table.push_back({o.name, o.short_name, o.value ? o.value : "", o.help,
                     o.choices ? o.choices() : std::vector<std::string>{}});
  }
  return table;
}

std::string VersionText() {
  // The macros must be string literals, since they are joined to their neighbours at compile time.
  return "quillon " QUILLON_VERSION
         "\n"
         "Copyright (C) " QUILLON_COPYRIGHT
         "\n"
         "License MIT: <https://opensource.org/license/mit>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace quillon
