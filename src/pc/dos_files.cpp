#include "pc/dos_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/error.hpp"

namespace quillon::pc {

int ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return err::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return err::kPathFileAccessError;
    case EROFS:
      return err::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kDiskFull;
    case EIO:
      return err::kDeviceIoError;
    case ENXIO:
    case ENODEV:
      return err::kDeviceUnavailable;
    case EBUSY:
    case EAGAIN:
    case ETIMEDOUT:
      return err::kDiskNotReady;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return err::kBadFileName;
    case EBADF:
      return err::kBadFileNumber;
    default:
      return err::kDeviceIoError;
  }
}

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the directory a file at path would be in is missing (or was
// removed while it was the current directory).
bool DirectoryGone(const std::string& path) {
  struct stat st {};
  return stat(DirectoryOf(path).c_str(), &st) != 0 || st.st_nlink == 0;
}

// A FIFO or a socket: opening or reading it would wait for another program.
bool WouldBlock(const struct stat& st) {
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// ENOENT means "path not found" when the directory itself is missing; a
// FIFO without a writer or a socket (ENXIO) is a file that cannot be used.
int OpenError(int e, const std::string& path) {
  if (e == ENOENT && DirectoryGone(path)) return err::kPathNotFound;
  struct stat st {};
  if (e == ENXIO && stat(path.c_str(), &st) == 0 && WouldBlock(st))
    return err::kPathFileAccessError;
  return ErrorFromErrno(e);
}

[[noreturn]] void Raise(int number) {
  throw RuntimeError(number);
}

// Brings what was written to the disk; a file that cannot be synced (a
// device, a read-only file system) goes without.
void Sync(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) Raise(ErrorFromErrno(errno));
}

// Checks a file opened with O_NONBLOCK: a directory, FIFO, socket or
// terminal is error 75 (the descriptor is closed). The file stays
// non-blocking for every read: one that would wait (a device, a file of
// /proc) is error 75 too, when it is read.
void CheckOpened(int& fd, struct stat& st) {
  const bool ok = fstat(fd, &st) == 0;
  if (!ok || S_ISDIR(st.st_mode) || WouldBlock(st) || (S_ISCHR(st.st_mode) && isatty(fd))) {
    ::close(fd);
    fd = -1;
    Raise(ok ? err::kPathFileAccessError : err::kDeviceIoError);
  }
}

// The error of a read that failed with e: one that would have waited is a
// file that cannot be used, as a FIFO is.
int ReadError(int e) {
  return e == EAGAIN || e == EWOULDBLOCK ? err::kPathFileAccessError : ErrorFromErrno(e);
}

// The file a name finally stands for: symbolic links followed to the end of
// the chain, each relative one from the directory of its link. The last
// name may be missing (a dangling chain: the file a save creates).
std::string FinalTarget(const std::string& name) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    char link[4096];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) {
      if (errno == EINVAL || errno == ENOENT) return path;  // no link (or nothing) here
      Raise(OpenError(errno, path));
    }
    if (static_cast<std::size_t>(n) == sizeof link) Raise(err::kBadFileName);
    if (hops == 40) Raise(err::kPathNotFound);  // a loop, as ELOOP
    const std::string to(link, static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : DirectoryOf(path) + "/" + to;
  }
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool Alphanumeric(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// Removes the temporary files for base in dir that runs which ended without
// closing them left behind: ".BASE.PID.XXXXXX" (and the older
// ".BASE.PID.N.tmp"), with a process id that no longer runs.
void RemoveStaleTemps(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = "." + base + ".";
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = name.substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos || dot > 9 || !AllDigits(rest.substr(0, dot))) continue;
    const std::string_view tail = rest.substr(dot + 1);
    const bool ours = (tail.size() == 6 && Alphanumeric(tail)) ||
                      (tail.size() > 4 && tail.substr(tail.size() - 4) == ".tmp" &&
                       AllDigits(tail.substr(0, tail.size() - 4)));
    if (!ours) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

// Gives the new file the extended attributes of the old one (user
// attributes, POSIX ACLs, ...); those the process may not set are left out.
void CopyAttributes(const std::string& from, int to) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<std::size_t>(got));
  std::string value;
  for (std::size_t i = 0; i < names.size();) {
    const char* name = names.c_str() + i;
    i += std::strlen(name) + 1;
    const ssize_t n = ::getxattr(from.c_str(), name, nullptr, 0);
    if (n < 0) continue;
    value.resize(static_cast<std::size_t>(n));
    const ssize_t m = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (m < 0) continue;
    ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(m), 0);
  }
}

}  // namespace

struct DosFiles::File {
  DosFiles* owner = nullptr;
  FileMode mode = FileMode::kInput;
  int fd = -1;
  std::size_t record_length = 128;
  // Input buffer.
  std::string in;
  std::size_t in_pos = 0;
  bool eof = false;
  // Output: pending bytes (written in place: the whole content, written on
  // close); the temporary file written to, or none when written in place;
  // where it goes on close.
  std::string out;
  std::string temp_path;
  std::string target_path;
  bool in_place = false;
  bool has_old = false;
  struct stat old {};
  // Written through a temporary file over an old file: the old file, open
  // for writing, and the whole content, for writing it in place when the
  // rename is refused.
  int old_fd = -1;
  std::string all;

  ~File() {
    if (fd >= 0) ::close(fd);
    if (old_fd >= 0) ::close(old_fd);
    if (!temp_path.empty()) ::unlink(temp_path.c_str());
  }

  void Fill() {
    if (eof || in_pos < in.size()) return;
    in.resize(record_length);
    ssize_t n;
    while ((n = ::read(fd, in.data(), in.size())) < 0 && errno == EINTR) owner->Interrupted();
    if (n < 0) {
      const int e = errno;
      in.clear();
      in_pos = 0;
      Raise(ReadError(e));
    }
    in.resize(static_cast<std::size_t>(n));
    in_pos = 0;
    if (n == 0) eof = true;
  }

  // Writes the pending bytes to the temporary file. What was written stays
  // written even when a later write fails, so it is dropped from the
  // pending bytes before the error is raised and never written twice.
  void Flush() {
    while (!out.empty()) {
      const ssize_t n = ::write(fd, out.data(), out.size());
      if (n < 0 && errno == EINTR) {
        owner->Interrupted();
        continue;
      }
      if (n <= 0) Raise(n == 0 ? err::kDiskFull : ErrorFromErrno(errno));
      out.erase(0, static_cast<std::size_t>(n));
    }
  }

  // Writes bytes at offset 0 (a device: where it stands); the count written
  // before a failure goes to done. 0 or an errno value.
  int WriteAtStart(std::string_view bytes, std::size_t& done) {
    done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          S_ISREG(old.st_mode)
              ? ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done))
              : ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0 ? ENOSPC : errno;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  // Writes the whole content over the file in one write, so that at any
  // moment the file holds either its old bytes or the new content at its
  // start (with the old file's tail after it until it is cut off).
  void WriteInPlace() {
    // The bytes the write will cover, read raw first; a file that cannot be
    // read goes without them.
    std::string before;
    struct stat now {};
    if (S_ISREG(old.st_mode) && fstat(fd, &now) == 0) {
      before.resize(std::min(out.size(), static_cast<std::size_t>(now.st_size)));
      std::size_t got = 0;
      while (got < before.size()) {
        const ssize_t n =
            ::pread(fd, before.data() + got, before.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // A read that would wait: nothing is written.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) Raise(err::kPathFileAccessError);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      before.resize(got);
    }
    std::size_t done = 0;
    if (const int e = WriteAtStart(out, done); e != 0) {
      if (done > 0 && S_ISREG(old.st_mode)) {
        // Put back what was overwritten; what was added goes again.
        std::size_t back = 0;
        WriteAtStart(before, back);
        if (before.size() < done && ::ftruncate(fd, now.st_size) != 0) {
        }
        ::fsync(fd);
      }
      Raise(ErrorFromErrno(e));
    }
    Sync(fd);
    if (S_ISREG(old.st_mode) && static_cast<std::size_t>(now.st_size) > out.size()) {
      if (::ftruncate(fd, static_cast<off_t>(out.size())) != 0) Raise(ErrorFromErrno(errno));
      Sync(fd);
    }
  }
};

DosFiles::DosFiles() = default;
DosFiles::~DosFiles() {
  EndSave();
}

void DosFiles::Interrupted() {
  // Inside a save the signals wait for its end; the call is made again.
  if (hold_.holding()) return;
  if (interrupt_check_) interrupt_check_();
}

void DosFiles::Open(const std::string& name, FileMode mode, int number, int record_length) {
  if (number < 1 || number > kMaxFileNumber) Raise(err::kBadFileNumber);
  if (files_[number]) Raise(55);  // file already open
  if (name.empty() || name.find('\0') != std::string::npos) Raise(err::kBadFileName);
  auto f = std::make_unique<File>();
  f->owner = this;
  f->mode = mode;
  f->record_length = record_length > 0 ? static_cast<std::size_t>(record_length) : 128;

  if (mode == FileMode::kInput) {
    f->fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (f->fd < 0) Raise(OpenError(errno, name));
    struct stat st {};
    CheckOpened(f->fd, st);
    files_[number] = std::move(f);
    return;
  }

  // Output: the real file at the end of a chain of symbolic links.
  const std::string target = FinalTarget(name);
  f->target_path = target;

  // The old file must be writable: a read-only file stays error 75 and a
  // write-protected disk 70 even though the new content goes elsewhere. It
  // is opened for reading too where it may be, for writing it in place.
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int old_fd = ::open(target.c_str(), O_RDWR | flags);
  if (old_fd < 0 && errno == EACCES) old_fd = ::open(target.c_str(), O_WRONLY | flags);
  if (old_fd < 0 && errno != ENOENT) Raise(OpenError(errno, target));
  if (old_fd >= 0) {
    CheckOpened(old_fd, f->old);
    f->has_old = true;
  } else if (DirectoryGone(target)) {
    Raise(err::kPathNotFound);
  }

  RemoveStaleTemps(DirectoryOf(target), BaseOf(target));
  const bool shared = f->has_old && (f->old.st_nlink > 1 || !S_ISREG(f->old.st_mode));
  if (!shared) {
    std::string temp =
        DirectoryOf(target) + "/." + BaseOf(target) + "." + std::to_string(::getpid()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
      f->fd = fd;
      f->temp_path = temp;
    } else {
      const int e = errno;
      // A directory that takes no new file (not allowed, or no inode
      // left): the file itself is written in place when it may be.
      const bool no_new_file = e == EACCES || e == EPERM || e == ENOSPC || e == EDQUOT;
      if (!(no_new_file && old_fd >= 0)) {
        if (old_fd >= 0) ::close(old_fd);
        Raise(OpenError(e, target));
      }
    }
  }
  if (f->fd < 0) {
    f->fd = old_fd;
    f->in_place = true;
    old_fd = -1;
  }
  // Kept for writing in place, should the rename be refused.
  if (old_fd >= 0 && S_ISREG(f->old.st_mode)) {
    f->old_fd = old_fd;
    old_fd = -1;
  }
  if (old_fd >= 0) ::close(old_fd);
  files_[number] = std::move(f);
}

void DosFiles::Close(int number) {
  if (number < 1 || number > kMaxFileNumber || !files_[number]) return;
  std::unique_ptr<File> f = std::move(files_[number]);  // released whatever happens
  if (f->mode != FileMode::kOutput) return;
  if (f->in_place) {
    f->WriteInPlace();
    return;
  }
  f->Flush();
  // Owner first: changing it clears the set-user-ID and set-group-ID bits,
  // which the mode then puts back. Not allowed to give the file away: keep
  // our own user, and the old group where we may.
  if (f->has_old && (f->old.st_uid != ::geteuid() || f->old.st_gid != ::getegid())) {
    if (::fchown(f->fd, f->old.st_uid, f->old.st_gid) != 0 &&
        ::fchown(f->fd, static_cast<uid_t>(-1), f->old.st_gid) != 0) {
    }
  }
  if (f->has_old) CopyAttributes(f->target_path, f->fd);
  const mode_t mode = f->has_old ? (f->old.st_mode & 07777) : [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  if (::fchmod(f->fd, mode) != 0) Raise(ErrorFromErrno(errno));
  Sync(f->fd);
  const int fd = f->fd;
  f->fd = -1;
  if (::close(fd) != 0) Raise(ErrorFromErrno(errno));
  if (::rename(f->temp_path.c_str(), f->target_path.c_str()) != 0) {
    const int e = errno;
    // Refused although the old file may be written (a sticky folder, the
    // file another user's): it is written in place, the temporary file goes.
    if (e != EPERM || f->old_fd < 0) Raise(ErrorFromErrno(e));
    ::unlink(f->temp_path.c_str());
    f->temp_path.clear();
    f->fd = f->old_fd;
    f->old_fd = -1;
    f->in_place = true;
    f->out = std::move(f->all);
    f->WriteInPlace();
    return;
  }
  f->temp_path.clear();
  const int dir = ::open(DirectoryOf(f->target_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void DosFiles::CloseQuietly(int number) noexcept {
  if (number >= 1 && number <= kMaxFileNumber) files_[number].reset();
}

void DosFiles::CloseAllQuietly() noexcept {
  for (auto& f : files_) f.reset();
}

namespace {

// Takes the lock on the directory fd, waiting for another instance; false
// where the file system has no locks. A signal that comes already or
// interrupts the wait goes to interrupted first.
bool LockDirectory(int fd, const std::function<void()>& interrupted) {
  bool wait = false;
  while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR && (wait || errno != EWOULDBLOCK)) return false;
    wait = true;
    interrupted();
  }
  return true;
}

}  // namespace

void DosFiles::LockSaves(const std::vector<std::string>& names) {
  if (!lock_fds_.empty() || hold_.holding()) return;
  struct Dir {
    dev_t dev;
    ino_t ino;
    int fd;
  };
  std::vector<Dir> dirs;
  const auto add = [&dirs](const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    const auto same = [&st](const Dir& d) { return d.dev == st.st_dev && d.ino == st.st_ino; };
    if (::fstat(fd, &st) != 0 || std::any_of(dirs.begin(), dirs.end(), same)) {
      ::close(fd);  // one lock for a directory named twice
      return;
    }
    dirs.push_back({st.st_dev, st.st_ino, fd});
  };
  for (const std::string& name : names) {
    std::string target = name;
    try {
      target = FinalTarget(name);
    } catch (const RuntimeError&) {
      // The open reports it; the lock goes beside the name itself.
    }
    add(DirectoryOf(target));
  }
  if (names.empty()) add(".");
  std::sort(dirs.begin(), dirs.end(), [](const Dir& a, const Dir& b) {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  });
  std::size_t i = 0;
  try {
    for (; i < dirs.size(); ++i) {
      if (LockDirectory(dirs[i].fd, [this] { Interrupted(); })) {
        lock_fds_.push_back(dirs[i].fd);
      } else {
        ::close(dirs[i].fd);
      }
    }
  } catch (...) {
    for (; i < dirs.size(); ++i) ::close(dirs[i].fd);
    EndSave();
    throw;
  }
  hold_.Begin();
}

bool DosFiles::EndSave() noexcept {
  for (const int fd : lock_fds_) ::close(fd);  // gives the lock up
  lock_fds_.clear();
  return hold_.End();
}

void DosFiles::UnlockSaves() {
  if (EndSave()) Interrupted();
}

bool DosFiles::IsOpen(int number) const {
  return number >= 1 && number <= kMaxFileNumber && files_[number] != nullptr;
}

DosFiles::File& DosFiles::Checked(int number, FileMode mode) {
  if (number < 1 || number > kMaxFileNumber || !files_[number]) Raise(err::kBadFileNumber);
  File& f = *files_[number];
  if (f.mode != mode) Raise(err::kBadFileMode);
  return f;
}

int DosFiles::Peek(int number) {
  File& f = Checked(number, FileMode::kInput);
  f.Fill();
  if (f.in_pos >= f.in.size()) return -1;
  const int c = static_cast<unsigned char>(f.in[f.in_pos]);
  return c == 26 ? -1 : c;
}

int DosFiles::Get(int number) {
  const int c = Peek(number);
  if (c >= 0) ++files_[number]->in_pos;
  return c;
}

void DosFiles::Write(int number, std::string_view bytes) {
  File& f = Checked(number, FileMode::kOutput);
  f.out.append(bytes);
  if (f.old_fd >= 0) f.all.append(bytes);
  // Written in place, the whole content goes in one write on close.
  if (!f.in_place && f.out.size() >= f.record_length) f.Flush();
}

}  // namespace quillon::pc
