#include "pc/dos_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// ENOENT means "path not found" when the directory itself is missing.
int OpenError(int e, const std::string& path) {
  if (e == ENOENT && DirectoryGone(path)) return err::kPathNotFound;
  return ErrorFromErrno(e);
}

[[noreturn]] void Raise(int number) {
  throw RuntimeError(number);
}

}  // namespace

struct DosFiles::File {
  FileMode mode = FileMode::kInput;
  int fd = -1;
  std::size_t record_length = 128;
  // Input buffer.
  std::string in;
  std::size_t in_pos = 0;
  bool eof = false;
  // Output: pending bytes; the file written to (a temporary file, or the
  // target itself when written in place); where it goes on close.
  std::string out;
  std::string temp_path;
  std::string target_path;
  bool has_old = false;
  struct stat old {};

  ~File() {
    if (fd >= 0) ::close(fd);
    if (!temp_path.empty()) ::unlink(temp_path.c_str());
  }

  void Fill() {
    if (eof || in_pos < in.size()) return;
    in.resize(record_length);
    ssize_t n;
    do {
      n = ::read(fd, in.data(), in.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      const int e = errno;
      in.clear();
      in_pos = 0;
      Raise(ErrorFromErrno(e));
    }
    in.resize(static_cast<std::size_t>(n));
    in_pos = 0;
    if (n == 0) eof = true;
  }

  // Writes the pending bytes. What was written stays written even when a
  // later write fails, so it is dropped from the pending bytes before the
  // error is raised and never written twice.
  void Flush() {
    while (!out.empty()) {
      const ssize_t n = ::write(fd, out.data(), out.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Raise(n == 0 ? err::kDiskFull : ErrorFromErrno(errno));
      out.erase(0, static_cast<std::size_t>(n));
    }
  }
};

DosFiles::DosFiles() = default;
DosFiles::~DosFiles() = default;

void DosFiles::Open(const std::string& name, FileMode mode, int number, int record_length) {
  if (number < 1 || number > kMaxFileNumber) Raise(err::kBadFileNumber);
  if (files_[number]) Raise(55);  // file already open
  if (name.empty() || name.find('\0') != std::string::npos) Raise(err::kBadFileName);
  auto f = std::make_unique<File>();
  f->mode = mode;
  f->record_length = record_length > 0 ? static_cast<std::size_t>(record_length) : 128;

  if (mode == FileMode::kInput) {
    f->fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (f->fd < 0) Raise(OpenError(errno, name));
    struct stat st {};
    if (fstat(f->fd, &st) == 0 && S_ISDIR(st.st_mode)) Raise(err::kPathFileAccessError);
    files_[number] = std::move(f);
    return;
  }

  // Output: find the real file behind a symbolic link.
  std::string target = name;
  char link[4096];
  const ssize_t ln = ::readlink(name.c_str(), link, sizeof link - 1);
  if (ln > 0) {
    link[ln] = '\0';
    target = link[0] == '/' ? std::string(link) : DirectoryOf(name) + "/" + link;
  }
  f->target_path = target;

  // The old file must be writable: a read-only file stays error 75 and a
  // write-protected disk 70 even though the new content goes elsewhere.
  int old_fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (old_fd < 0 && errno != ENOENT) Raise(OpenError(errno, target));
  if (old_fd >= 0) {
    f->has_old = fstat(old_fd, &f->old) == 0;
    if (f->has_old && S_ISDIR(f->old.st_mode)) {
      ::close(old_fd);
      Raise(err::kPathFileAccessError);
    }
  } else if (DirectoryGone(target)) {
    Raise(err::kPathNotFound);
  }

  const bool shared = f->has_old && (f->old.st_nlink > 1 || !S_ISREG(f->old.st_mode));
  if (!shared) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      const std::string temp = DirectoryOf(target) + "/." + BaseOf(target) + "." +
                               std::to_string(::getpid()) + "." + std::to_string(++temp_count_) +
                               ".tmp";
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd >= 0) {
        f->fd = fd;
        f->temp_path = temp;
        break;
      }
      if (errno == EEXIST) continue;
      const int e = errno;
      // A directory that takes no new file: the file itself is written in
      // place when it may be.
      if ((e == EACCES || e == EPERM) && old_fd >= 0) break;
      if (old_fd >= 0) ::close(old_fd);
      Raise(OpenError(e, target));
    }
  }
  if (f->fd < 0) {
    if (old_fd < 0) Raise(err::kPathFileAccessError);
    if (S_ISREG(f->old.st_mode) && ::ftruncate(old_fd, 0) != 0) {
      const int e = errno;
      ::close(old_fd);
      Raise(ErrorFromErrno(e));
    }
    f->fd = old_fd;
    old_fd = -1;
  }
  if (old_fd >= 0) ::close(old_fd);
  files_[number] = std::move(f);
}

void DosFiles::Close(int number) {
  if (number < 1 || number > kMaxFileNumber || !files_[number]) return;
  std::unique_ptr<File> f = std::move(files_[number]);  // released whatever happens
  if (f->mode != FileMode::kOutput) return;
  f->Flush();
  if (::fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) Raise(ErrorFromErrno(errno));
  if (f->temp_path.empty()) return;  // written in place
  const mode_t mode = f->has_old ? (f->old.st_mode & 07777) : [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  if (::fchmod(f->fd, mode) != 0) Raise(ErrorFromErrno(errno));
  if (f->has_old && (f->old.st_uid != ::geteuid() || f->old.st_gid != ::getegid())) {
    if (::fchown(f->fd, f->old.st_uid, f->old.st_gid) != 0) {
      // Not allowed to give the file away: keep our own ownership.
    }
  }
  const int fd = f->fd;
  f->fd = -1;
  if (::close(fd) != 0) Raise(ErrorFromErrno(errno));
  if (::rename(f->temp_path.c_str(), f->target_path.c_str()) != 0) Raise(ErrorFromErrno(errno));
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
  if (f.out.size() >= f.record_length) f.Flush();
}

}  // namespace quillon::pc
