// Scratch directories for the tests: a fresh directory in the temporary
// folder, removed with everything in it at the end; and a package directory
// made from the demo package, with the changes a case needs.
#pragma once

#include <filesystem>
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

// A package directory for one run of the real binary: a copy of the demo.
class ScratchPackage : public ScratchDir {
 public:
  ScratchPackage();
};

// The probe module's program (module_probe.cpp): it writes how it was
// started to $QUILLON_PROBE_OUT.
std::filesystem::path ProbeProgram();
// Puts the probe program at file (a module such as "orbanth.mod"), in the
// place of what was there, runnable.
void InstallProbe(const std::filesystem::path& file);

}  // namespace quillon::test
