// quillon: the command line, then the session.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/frontend_table.hpp"
#include "app/session.hpp"
#include "frontends/headless/script.hpp"
#include "pc/exit_status.hpp"

namespace {

constexpr int kUsageStatus = quillon::pc::exit_status::kUsage;

const char kUsage[] =
    "usage: quillon [OPTION]... [--] [HD]\n"
    "Starts the training package in the current directory.\n"
    "\n"
    "  HD                  skip the title, read DISK.INF and end\n"
    "  --display=window    a desktop window (the default where a display is there)\n"
    "  --display=terminal  the terminal (the default otherwise)\n"
    "  --display=headless  no display; input from --script, screen to --snapshot\n"
    "  --script=FILE       headless: the input events to play\n"
    "  --snapshot=FILE     headless: write the last screen to FILE (.png or text)\n"
    "  --no-mouse          run without a mouse driver\n"
    "  --no-sound          keep the speaker silent\n"
    "  --fullscreen        window: start in full screen (Alt+Enter or F11 toggle it)\n"
    "  --scale=N           window: open it at N times 640 x 480\n"
    "  --scaling=fit|integer  window: the largest 4:3 area, or whole multiples only\n"
    "  --help              show this help\n"
    "  --version           show the version\n";

// Options start with "--" and come first; "--" ends them. The rest, joined
// by single blanks, is the command tail the program sees. nullopt: the run
// ends with status.
std::optional<quillon::SessionOptions> ParseOptions(int argc, char** argv, int& status) {
  quillon::SessionOptions o;
  std::string script;
  status = kUsageStatus;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.rfind("--", 0) != 0) break;
    if (a == "--help" || a == "--version") {
      std::fputs(a == "--help" ? kUsage : "quillon 1.0.0\n", stdout);
      status = 0;
      return std::nullopt;
    }
    if (a == "--no-sound") {
      o.sound = false;
    } else if (a == "--no-mouse") {
      o.mouse = false;
    } else if (a.rfind("--display=", 0) == 0) {
      o.display = a.substr(10);
      const quillon::FrontEndKind* kind = quillon::FindFrontEnd(o.display);
      if (kind == nullptr || !kind->on_command_line) {
        std::fprintf(stderr, "quillon: unknown display \"%s\" (%s)\n", o.display.c_str(),
                     quillon::FrontEndNames().c_str());
        return std::nullopt;
      }
    } else if (a == "--fullscreen") {
      o.window.fullscreen = true;
    } else if (a.rfind("--scale=", 0) == 0 && a.size() == 9 && a[8] >= '1' && a[8] <= '9') {
      o.window.scale = a[8] - '0';
    } else if (a == "--scaling=fit" || a == "--scaling=integer") {
      o.window.integer_scaling = a == "--scaling=integer";
    } else if (a.rfind("--script=", 0) == 0) {
      script = a.substr(9);
    } else if (a.rfind("--snapshot=", 0) == 0) {
      o.snapshots.push_back(a.substr(11));
    } else {
      std::fprintf(stderr, "quillon: unknown option \"%s\"\nTry \"quillon --help\".\n", a.c_str());
      return std::nullopt;
    }
  }
  for (; i < argc; ++i) {
    if (!o.command_tail.empty()) o.command_tail += ' ';
    o.command_tail += argv[i];
  }
  if (!script.empty() && o.display == "headless") {
    try {
      o.script = quillon::headless::LoadScript(script);
    } catch (const quillon::headless::ScriptError& e) {
      std::fprintf(stderr, "quillon: %s\n", e.what());
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  std::optional<quillon::SessionOptions> options = ParseOptions(argc, argv, status);
  if (!options) return status;
  try {
    quillon::Session session(std::move(*options), quillon::FrontEndKinds());
    return session.Run();
  } catch (const quillon::SessionError& e) {
    std::fprintf(stderr, "quillon: %s\n", e.what());
    return kUsageStatus;
  }
}
