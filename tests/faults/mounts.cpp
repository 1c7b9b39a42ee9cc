/*
 * Builds small disks from tmpfs mounts and loop-mounted image files, then brings faults about on
 * them: full, read-only or shut down. MakeImage formats a file through RunTool and MountImage
 * attaches it to a loop device. Both mount functions hand their mount to a Mounted, which takes it
 * away again when it is destroyed or assigned to. The other functions take a plain path and own
 * nothing after they return.
 */
#include "mounts.hpp"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "child.hpp"

namespace quillon::faults {
namespace {

// Reads errno as it stands, so call it before any close or other call that could overwrite it.
std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// ext4's "going down" ioctl, as the file system tools and test suites use it.
constexpr unsigned long kExt4IocShutdown = _IOR('X', 125, unsigned int);
constexpr unsigned int kExt4GoingFlagsNoLogFlush = 0x2;

}  // namespace

// The mount held so far is undone first, because its path is about to be overwritten. The source
// is cleared explicitly: a moved-from path has no specified value, and a leftover one would make
// the source's destructor unmount what this object now owns.
Mounted& Mounted::operator=(Mounted&& o) noexcept {
  if (this != &o) {
    Unmount();
    at_ = std::move(o.at_);
    o.at_.clear();
  }
  return *this;
}

bool Mounted::Unmount() {
  if (at_.empty()) return true;
  // A mount still in use refuses the plain umount2 with EBUSY. MNT_DETACH then takes it out of the
  // tree at once, and the kernel finishes when the last user is gone.
  const bool ok = ::umount2(at_.c_str(), 0) == 0 || ::umount2(at_.c_str(), MNT_DETACH) == 0;
  // The path is forgotten whatever the outcome, so a second call, or the destructor after an
  // explicit Unmount, does nothing and returns true.
  at_.clear();
  return ok;
}

bool MountTmpfs(const std::filesystem::path& at, std::size_t size_bytes, Mounted& out,
                std::string& why) {
  // 64 KB gives "size=65536,mode=0755"; without a mode the root of a tmpfs would be writable by
  // everyone.
  const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
  if (::mount("quillon-faults", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why = Errno("mounting a tmpfs");
    return false;
  }
  out = Mounted(at);
  return true;
}

bool RemountReadOnly(const std::filesystem::path& at, std::string& why) {
  // A remount replaces the mount's flags, so nosuid and nodev are given again to keep them.
  if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) == 0)
    return true;
  // Where the file system itself may not be changed, the mount can.
  if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) == 0)
    return true;
  why = Errno("remounting read-only");
  return false;
}

bool FillUp(const std::filesystem::path& file, std::string& why) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = Errno("creating the filler");
    return false;
  }
  static const char block[4096] = {};
  std::size_t size = sizeof block;
  int e = 0;
  // Whole blocks are written until ENOSPC, then single bytes until ENOSPC comes again with size 1,
  // which ends the loop. Another error, at either size, ends it at once and makes the result
  // false.
  for (;;) {
    const ssize_t n = ::write(fd, block, size);
    if (n > 0) continue;
    // A write that returns 0 sets no errno, so it is counted as a full disk. The code is kept in e
    // because fsync and close may change errno.
    e = n < 0 ? errno : ENOSPC;
    if (e == ENOSPC && size > 1) {
      size = 1;  // the last partial page
      continue;
    }
    break;
  }
  const bool full = e == ENOSPC;
  if (!full) why = "filling the disk: " + std::string(std::strerror(e));
  ::fsync(fd);
  ::close(fd);
  return full;
}

// argv must hold at least the program name, which also starts the message.
bool RunTool(const std::vector<std::string>& argv, std::string& why) {
  test::ChildOptions o;
  o.argv = argv;
  o.search_path = true;
  const char* path = std::getenv("PATH");
  // mkfs tools often live in the sbin directories, which an ordinary user's PATH may leave out.
  o.env = {"PATH=" + std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin"};
  o.out = test::Stream::Null();
  const test::ChildResult r = test::RunChild(std::move(o));
  if (r.status.exited && r.status.code == 0) return true;
  why = argv[0] + (r.status.exited && r.status.code == 127
                       ? std::string(" is not installed")
                       : " failed: " + r.status.Describe() + ": " + r.err);
  return false;
}

// ftruncate gives the empty file its length without writing data, which keeps it sparse. In the
// mkfs call, -F accepts a plain file in place of a block device, and -m 0 reserves no blocks for
// root, so root and other users run out of space at the same point.
bool MakeImage(const std::filesystem::path& image, std::size_t size_bytes, const std::string& type,
               std::string& why) {
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size_bytes)) != 0) {
    why = Errno("creating " + image.string());
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  // 4 KB blocks: each block of the file system is one page of its image.
  return RunTool({"mkfs." + type, "-q", "-F", "-b", "4096", "-m", "0", image.string()}, why);
}

bool MountImage(const std::filesystem::path& image, const std::string& type,
                const std::filesystem::path& at, bool read_only, Mounted& out, std::string& why) {
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) {
    why = Errno("/dev/loop-control");
    return false;
  }
  // This only names an unbound device, 3 meaning /dev/loop3; LOOP_CONFIGURE below binds it.
  const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
  ::close(control);
  if (n < 0) {
    why = Errno("finding a free loop device");
    return false;
  }
  const std::string device = "/dev/loop" + std::to_string(n);
  const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (loop < 0) {
    why = Errno(device);
    return false;
  }
  const int backing = ::open(image.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (backing < 0) {
    why = Errno(image.string());
    ::close(loop);
    return false;
  }
  loop_config config{};
  config.fd = static_cast<__u32>(backing);
  // With autoclear the kernel detaches the device at its last close. The loop descriptor must
  // therefore stay open until mount has taken its own hold, and after a failed mount closing it is
  // all the cleanup needed.
  config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (read_only ? LO_FLAGS_READ_ONLY : 0);
  const bool attached = ::ioctl(loop, LOOP_CONFIGURE, &config) == 0;
  if (!attached) why = Errno("attaching " + device);
  ::close(backing);
  if (!attached) {
    ::close(loop);
    return false;
  }
  const unsigned long flags = MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
  const bool mounted = ::mount(device.c_str(), at.c_str(), type.c_str(), flags, nullptr) == 0;
  if (!mounted) why = Errno("mounting " + device);
  ::close(loop);  // the device goes with the mount (autoclear)
  if (mounted) out = Mounted(at);
  return mounted;
}

bool SyncFs(const std::filesystem::path& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // One descriptor on any file or directory is enough, as syncfs writes out the whole file system
  // it lies on.
  const bool ok = fd >= 0 && ::syncfs(fd) == 0;
  if (!ok) why = Errno("syncfs " + path.string());
  if (fd >= 0) ::close(fd);
  return ok;
}

bool ShutDownExt4(const std::filesystem::path& at, std::string& why) {
  const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The journal is not flushed before the shutdown, so changes that have not reached the device
  // are lost; a case that needs them kept calls SyncFs first.
  unsigned int flags = kExt4GoingFlagsNoLogFlush;
  const bool ok = fd >= 0 && ::ioctl(fd, kExt4IocShutdown, &flags) == 0;
  if (!ok) why = Errno("shutting down the file system at " + at.string());
  if (fd >= 0) ::close(fd);
  return ok;
}

}  // namespace quillon::faults
