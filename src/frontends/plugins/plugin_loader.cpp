#include "frontends/plugins/plugin_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "pc/program_loader.hpp"

#ifndef QUILLON_PLUGIN_RELDIR
#define QUILLON_PLUGIN_RELDIR "../lib/quillon/plugins"
#endif

namespace quillon::plugins {
namespace {

namespace fs = std::filesystem;

OpenedPlugin Open(const fs::path& file, const PluginFile& plugin,
                  std::initializer_list<const char*> entries) {
  OpenedPlugin p;
  // Every symbol is bound now: a plugin that does not fit fails here rather
  // than in the middle of the run.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    p.error = why != nullptr ? why : "cannot load " + file.string();
    return p;
  }
  using InterfaceFn = int();
  auto* interface = reinterpret_cast<InterfaceFn*>(FindSymbol(handle, plugin.interface_symbol));
  if (interface == nullptr || interface() != plugin.interface) {
    ::dlclose(handle);
    p.error = file.string() + " was built for another version of the program";
    return p;
  }
  for (const char* name : entries) {
    if (FindSymbol(handle, name) == nullptr) {
      ::dlclose(handle);
      p.error = file.string() + " lacks its entry points";
      return p;
    }
  }
  // Never closed: what it loads may keep threads and exit handlers in it.
  p.handle = handle;
  return p;
}

}  // namespace

void* FindSymbol(void* handle, const char* name) {
  return ::dlsym(handle, name);
}

OpenedPlugin OpenPlugin(const PluginFile& plugin, std::initializer_list<const char*> entries) {
  const fs::path dir = pc::OwnDirectory();
  if (dir.empty()) return OpenedPlugin{.error = "cannot find the program's own directory"};
  const fs::path beside = dir / plugin.file_name;
  const fs::path installed = (dir / QUILLON_PLUGIN_RELDIR / plugin.file_name).lexically_normal();
  for (const fs::path& file : {beside, installed}) {
    if (::access(file.c_str(), F_OK) == 0) return Open(file, plugin, entries);
  }
  // Packaged apart from what needs it not: the message names the package
  // that brings it.
  return OpenedPlugin{.error = std::string(plugin.file_name) + " is neither in " + dir.string() +
                               " nor in " + installed.parent_path().string() +
                               " (install the package " + plugin.package + ")"};
}

}  // namespace quillon::plugins
