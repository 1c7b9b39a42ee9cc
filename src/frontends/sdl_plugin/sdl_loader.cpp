#include "frontends/sdl_plugin/sdl_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "frontends/sdl_plugin/sdl_plugin.hpp"
#include "pc/program_loader.hpp"

#ifndef QUILLON_PLUGIN_RELDIR
#define QUILLON_PLUGIN_RELDIR "../lib/quillon/plugins"
#endif
#ifndef QUILLON_PLUGIN_PACKAGE
#define QUILLON_PLUGIN_PACKAGE "quillon-sdl"
#endif

namespace quillon::sdl_plugin {
namespace {

namespace fs = std::filesystem;

struct Entries {
  CreateWindowFn* create_window = nullptr;
  CreateSpeakerFn* create_speaker = nullptr;
  std::string error;  // why there are none
};

template <typename Fn>
Fn* Find(void* handle, const char* name) {
  return reinterpret_cast<Fn*>(::dlsym(handle, name));
}

Entries Open(const fs::path& file) {
  Entries e;
  // Every symbol is bound now: a plugin that does not fit fails here rather
  // than in the middle of the run.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    e.error = why != nullptr ? why : "cannot load " + file.string();
    return e;
  }
  auto* interface = Find<InterfaceFn>(handle, kInterfaceSymbol);
  if (interface == nullptr || interface() != kInterface) {
    ::dlclose(handle);
    e.error = file.string() + " was built for another version of the program";
    return e;
  }
  e.create_window = Find<CreateWindowFn>(handle, kCreateWindowSymbol);
  e.create_speaker = Find<CreateSpeakerFn>(handle, kCreateSpeakerSymbol);
  if (e.create_window == nullptr || e.create_speaker == nullptr) {
    ::dlclose(handle);
    e = Entries{};
    e.error = file.string() + " lacks its entry points";
  }
  // Never closed: SDL keeps threads and exit handlers in it.
  return e;
}

Entries Load() {
  const fs::path dir = pc::OwnDirectory();
  if (dir.empty()) return Entries{.error = "cannot find the program's own directory"};
  const fs::path beside = dir / kFileName;
  const fs::path installed = (dir / QUILLON_PLUGIN_RELDIR / kFileName).lexically_normal();
  for (const fs::path& file : {beside, installed}) {
    if (::access(file.c_str(), F_OK) == 0) return Open(file);
  }
  // Packaged apart from the program, so that a terminal install needs no SDL:
  // the message names the package that brings it.
  return Entries{.error = std::string(kFileName) + " is neither in " + dir.string() + " nor in " +
                          installed.parent_path().string() +
                          " (install the package " QUILLON_PLUGIN_PACKAGE ")"};
}

const Entries& Plugin() {
  static const Entries entries = Load();
  return entries;
}

}  // namespace

std::unique_ptr<pc::FrontEnd> CreateWindowFrontEnd(pc::Machine& m,
                                                   const frontends::WindowOptions& options,
                                                   std::string& error) {
  const Entries& p = Plugin();
  if (p.create_window == nullptr) {
    error = p.error;
    return nullptr;
  }
  return std::unique_ptr<pc::FrontEnd>(p.create_window(&m, &options, &error));
}

std::unique_ptr<pc::SpeakerSink> CreateSpeaker(pc::Clock& clock) {
  const Entries& p = Plugin();
  if (p.create_speaker == nullptr) return nullptr;
  return std::unique_ptr<pc::SpeakerSink>(p.create_speaker(&clock));
}

}  // namespace quillon::sdl_plugin
