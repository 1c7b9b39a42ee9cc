// Scratch directories for the tests: a fresh directory in the temporary
// folder, removed with everything in it at the end; and a package directory
// made from the demo package, with the changes a case needs.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::test {

class ScratchDir {
 public:
  enum class Enter { kNo, kYes };
  // kYes: the directory is the current directory until the end (the
  // program's routines run in-process read and write files there).
  explicit ScratchDir(Enter enter = Enter::kNo);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path old_cwd_;
};

// The demo package's folder in the source tree.
std::filesystem::path DemoDir();

struct PackageOptions {
  // Start from a copy of the demo package (else from an empty directory).
  bool demo = true;
  // DISK.INF's content, when not the demo's; HARDDISK.INF's, when there is
  // to be one.
  std::optional<std::string> disk_inf;
  std::optional<std::string> harddisk_inf;
  // More files, or the demo's files changed: name -> content (mode 0644).
  std::map<std::string, std::string> files;
  // Module files (e.g. "orbanth.mod") that are the probe program: it writes
  // how it was started to $QUILLON_PROBE_OUT (see module_probe.cpp).
  std::vector<std::string> probes;
};

// A package directory for one run of the real binary.
class ScratchPackage : public ScratchDir {
 public:
  explicit ScratchPackage(const PackageOptions& options = {});
};

// The probe module's program (module_probe.cpp).
std::filesystem::path ProbeProgram();

}  // namespace quillon::test
