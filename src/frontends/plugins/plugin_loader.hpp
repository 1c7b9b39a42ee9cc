// Finding and opening one of the program's plugins: shared objects loaded
// only when the run needs what they bring (the terminal, the window and the
// speaker), so that a run without them maps none of their libraries. A
// plugin is looked for beside the program (a build tree), then in the
// program's private plugin folder of an install, found from the program's
// own place so that an installed tree may move.
#pragma once

#include <initializer_list>
#include <string>

namespace quillon::plugins {

struct PluginFile {
  const char* file_name;         // libquillon_....so
  const char* interface_symbol;  // int(): the interface the plugin was built for
  int interface;                 // the interface this program speaks
  const char* package;           // the package that installs it, for the message
};

struct OpenedPlugin {
  void* handle = nullptr;  // nullptr: not loaded, error says why
  std::string error;
};

// The plugin loaded, every symbol bound, its interface checked and every
// one of entries present; never unloaded.
OpenedPlugin OpenPlugin(const PluginFile& plugin, std::initializer_list<const char*> entries);

void* FindSymbol(void* handle, const char* name);

// An entry point of an opened plugin (there: OpenPlugin checked it).
template <typename Fn>
Fn* Entry(const OpenedPlugin& plugin, const char* name) {
  return reinterpret_cast<Fn*>(FindSymbol(plugin.handle, name));
}

}  // namespace quillon::plugins
