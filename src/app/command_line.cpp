#include "app/command_line.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include "app/frontend_table.hpp"
#include "app/version.hpp"

namespace quillon {
namespace {

// What each option does to the command line, once getopt has found it.
using Apply = bool (*)(CommandLine& c, const char* value, std::FILE* err);

struct OptionSpec {
  const char* name;
  char short_name;    // 0: long only
  const char* value;  // the value's name in the help; nullptr: takes none
  const char* help;
  Apply apply;
};

constexpr const char* kTry = "Try 'quillon --help' for more information.\n";

bool InvalidValue(std::FILE* err, const char* option, const char* value, const std::string& valid) {
  if (err == nullptr) return false;
  std::fprintf(err, "quillon: invalid argument '%s' for '--%s'\nValid arguments are: %s\n", value,
               option, valid.c_str());
  return false;
}

// Whether value is one of valid; when not, says so as InvalidValue does.
bool OneOf(std::FILE* err, const char* option, const char* value,
           std::initializer_list<std::string_view> valid) {
  if (std::find(valid.begin(), valid.end(), value) != valid.end()) return true;
  std::string names;
  for (auto it = valid.begin(); it != valid.end(); ++it) {
    if (it != valid.begin()) names += it + 1 == valid.end() ? " or " : ", ";
    names += *it;
  }
  return InvalidValue(err, option, value, names);
}

bool Display(CommandLine& c, const char* value, std::FILE* err) {
  const FrontEndKind* kind = FindFrontEnd(value);
  if (kind == nullptr || !kind->on_command_line) {
    return InvalidValue(err, "display", value, FrontEndNames());
  }
  c.options.display = value;
  return true;
}

const OptionSpec kOptions[] = {
    {"directory", 'C', "DIR", "run in the package directory DIR (as cd DIR would)",
     [](CommandLine& c, const char* v, std::FILE*) {
       c.directory = v;
       return true;
     }},
    {"demo", 0, nullptr, "run the demo package (a copy of it in the user's data folder)",
     [](CommandLine& c, const char*, std::FILE*) {
       c.demo = true;
       return true;
     }},
    {"display", 0, "NAME",
     "window, terminal or headless (default: a window where a display opens, else the "
     "terminal)",
     Display},
    {"script", 0, "FILE", "headless: the input events to play",
     [](CommandLine& c, const char* v, std::FILE*) {
       c.script = v;
       return true;
     }},
    {"snapshot", 0, "FILE",
     "headless: write the last screen to FILE (.png picture, else text); may be repeated",
     [](CommandLine& c, const char* v, std::FILE*) {
       c.options.snapshots.emplace_back(v);
       return true;
     }},
    {"charset", 0, "SET",
     "terminal: utf-8, or ascii (7-bit, the terminal's line drawing); default: the locale's",
     [](CommandLine& c, const char* v, std::FILE* err) {
       if (!OneOf(err, "charset", v, {"utf-8", "ascii"})) return false;
       c.options.charset = v;
       return true;
     }},
    {"graphics", 0, "STYLE", "terminal graphics: auto, sixel, kitty, braille or blocks",
     [](CommandLine& c, const char* v, std::FILE* err) {
       if (!OneOf(err, "graphics", v, {"auto", "sixel", "kitty", "braille", "blocks"}))
         return false;
       c.options.graphics = v;
       return true;
     }},
    {"capture-dir", 0, "DIR",
     "where Ctrl+F5 puts screenshots (default: the pictures folder, else home)",
     [](CommandLine& c, const char* v, std::FILE*) {
       c.options.capture_dir = v;
       return true;
     }},
    {"record", 0, "FILE", "record the input as a headless script, as it happens",
     [](CommandLine& c, const char* v, std::FILE*) {
       c.options.record = v;
       return true;
     }},
    {"wav", 0, "FILE", "write the speaker to FILE as a WAV (48 kHz, 16-bit, mono)",
     [](CommandLine& c, const char* v, std::FILE*) {
       c.options.wav = v;
       return true;
     }},
    {"fullscreen", 0, nullptr, "window: start in full screen (Alt+Enter or F11 toggle it)",
     [](CommandLine& c, const char*, std::FILE*) {
       c.options.window.fullscreen = true;
       return true;
     }},
    {"scale", 0, "N", "window: open it at N times 640 x 480 (1 to 9)",
     [](CommandLine& c, const char* v, std::FILE* err) {
       if (std::strlen(v) != 1 || v[0] < '1' || v[0] > '9') {
         return InvalidValue(err, "scale", v, "1 to 9");
       }
       c.options.window.scale = v[0] - '0';
       return true;
     }},
    {"scaling", 0, "HOW", "window: fit (the largest 4:3 area) or integer (whole multiples)",
     [](CommandLine& c, const char* v, std::FILE* err) {
       if (!OneOf(err, "scaling", v, {"fit", "integer"})) return false;
       c.options.window.integer_scaling = std::string_view(v) == "integer";
       return true;
     }},
    {"no-mouse", 0, nullptr, "run without a mouse driver",
     [](CommandLine& c, const char*, std::FILE*) {
       c.options.mouse = false;
       return true;
     }},
    {"no-sound", 0, nullptr, "keep the speaker silent (the timing stays the same)",
     [](CommandLine& c, const char*, std::FILE*) {
       c.options.sound = false;
       return true;
     }},
    {"help", 'h', nullptr, "show this help and end",
     [](CommandLine& c, const char*, std::FILE*) {
       c.action = CommandLine::Action::kHelp;
       return true;
     }},
    {"version", 'V', nullptr, "show the version and end",
     [](CommandLine& c, const char*, std::FILE*) {
       c.action = CommandLine::Action::kVersion;
       return true;
     }},
};

// Long options without a short letter get codes above any character.
constexpr int kLongOnly = 256;

int Code(std::size_t i) {
  const OptionSpec& o = kOptions[i];
  return o.short_name != 0 ? o.short_name : kLongOnly + static_cast<int>(i);
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv, std::FILE* err) {
  CommandLine c;
  std::vector<option> longs;
  std::string shorts = "+";  // options end at the first non-option
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionSpec& o = kOptions[i];
    longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, Code(i)});
    if (o.short_name != 0) {
      shorts += o.short_name;
      if (o.value) shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  // getopt names the program by argv[0] in its messages; they say
  // "quillon" however the program was started.
  std::vector<char*> args(argv, argv + argc);
  static char name[] = "quillon";
  if (args.empty()) args.push_back(name);
  args[0] = name;
  args.push_back(nullptr);
  const int n = static_cast<int>(args.size()) - 1;

  optind = 0;  // a whole new scan
  opterr = err != nullptr;
  while (true) {
    const int code = getopt_long(n, args.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    bool ok = false;
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
      if (Code(i) == code) ok = kOptions[i].apply(c, optarg, err);
    }
    if (!ok) {
      if (err) std::fputs(kTry, err);
      c.action = CommandLine::Action::kUsageError;
      return c;
    }
  }
  for (int i = optind; i < n; ++i) {
    if (!c.options.command_tail.empty()) c.options.command_tail += ' ';
    c.options.command_tail += args[static_cast<std::size_t>(i)];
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
    std::string line = o.short_name != 0 ? std::string("  -") + o.short_name + ", " : "      ";
    line += "--";
    line += o.name;
    if (o.value) {
      line += '=';
      line += o.value;
    }
    line.resize(std::max<std::size_t>(line.size() + 2, 28), ' ');
    text += line + o.help + "\n";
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

std::string VersionText() {
  return "quillon " QUILLON_VERSION
         "\n"
         "Copyright (C) " QUILLON_COPYRIGHT
         "\n"
         "License MIT: <https://opensource.org/license/mit>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace quillon
