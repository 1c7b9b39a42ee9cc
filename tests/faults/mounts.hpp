// Real disks for the fault cases: tmpfs mounts, loop devices with ext2 and
// ext4 file systems, and the means to fill, write-protect or break them.
// Every function returns false with the reason in why when it cannot.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillon::faults {

// A mount that is undone when the object goes.
class Mounted {
 public:
  Mounted() = default;
  explicit Mounted(std::filesystem::path at) : at_(std::move(at)) {}
  ~Mounted() { Unmount(); }
  Mounted(Mounted&& o) noexcept : at_(std::move(o.at_)) { o.at_.clear(); }
  Mounted& operator=(Mounted&& o) noexcept;
  // Returns false when the file system could not be unmounted cleanly.
  bool Unmount();
  const std::filesystem::path& at() const { return at_; }

 private:
  std::filesystem::path at_;
};

bool MountTmpfs(const std::filesystem::path& at, std::size_t size_bytes, Mounted& out,
                std::string& why);
// Makes a mounted file system read-only (a write-protected disk).
bool RemountReadOnly(const std::filesystem::path& at, std::string& why);
// Fills the file system of dir with the file name until no byte more fits.
bool FillUp(const std::filesystem::path& file, std::string& why);

// Runs a program (searched in PATH and the sbin directories); true when it
// exits with status 0.
bool RunTool(const std::vector<std::string>& argv, std::string& why);

// A sparse image file of size_bytes with a new file system ("ext2", "ext4").
bool MakeImage(const std::filesystem::path& image, std::size_t size_bytes, const std::string& type,
               std::string& why);
// Attaches the image to a free loop device (detached again when unmounted)
// and mounts it.
bool MountImage(const std::filesystem::path& image, const std::string& type,
                const std::filesystem::path& at, bool read_only, Mounted& out, std::string& why);
// Writes everything of the file system of path out to its device.
bool SyncFs(const std::filesystem::path& path, std::string& why);
// Shuts an ext4 file system down as if its disk had died: from now on every
// read and write on it fails with EIO; nothing more reaches its device.
bool ShutDownExt4(const std::filesystem::path& at, std::string& why);

}  // namespace quillon::faults
