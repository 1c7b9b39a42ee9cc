// DOS-style sequential files under file numbers, on the files of the current
// directory. Failures are run-time errors with the DOS-derived numbers.
//
// Output never leaves a half-written file: an existing file is first checked
// for write access, then the new content goes to a temporary file beside it
// (beside the last target of a chain of symbolic links, so every link stays),
// which is flushed to disk, given the old file's owner, extended attributes
// (ACLs among them) and mode, and renamed over the old one when the file is
// closed. Where the directory cannot take a new file but the file itself may
// be written, or the file has other hard links, it is written in place when
// closed: one write of the whole content over the start, flushed, and only
// then cut to length; a write that fails part-way puts the old bytes back.
//
// Where the directory takes no new file (no inodes left), or the rename is
// refused (a sticky folder, the old file someone else's), the file is
// written in place instead, and the temporary file is removed.
//
// Files are opened and read without blocking: a file that would block (a
// FIFO, a socket, a terminal, a file whose read would wait) is error 75.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/signal_hold.hpp"

namespace quillon::pc {

enum class FileMode { kInput, kOutput };

// Maps an errno value from opening, reading or writing a file to a run-time
// error number:
//   ENOENT 53 (DosFiles::Open gives 76 when the directory itself is
//   missing), ENOTDIR ELOOP 76,
//   EMFILE ENFILE 67, EACCES EPERM EISDIR ETXTBSY EEXIST 75, EROFS 70,
//   ENOSPC EDQUOT EFBIG 61, EIO 57, ENXIO ENODEV 68 (DosFiles::Open gives 75
//   for a FIFO or socket), EBUSY EAGAIN ETIMEDOUT 71,
//   ENAMETOOLONG EINVAL EILSEQ 64, EBADF 52, anything else 57 (general failure).
int ErrorFromErrno(int errno_value);

class DosFiles {
 public:
  static constexpr int kMaxFileNumber = 15;
  // Longest item or line the readers accept; longer input is error 6.
  static constexpr std::size_t kMaxRead = 64 * 1024;

  DosFiles();
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Opens name (relative to the current directory) under number. Input on a
  // missing file is error 53; output creates the file or empties it.
  void Open(const std::string& name, FileMode mode, int number, int record_length);
  // Writes the file out and releases it. Closing a number that is not open is
  // no error. A failure to write the file out raises its error; the file
  // number is released in any case and the old content kept.
  void Close(int number);
  // Releases the file, dropping what could not be written and removing a
  // temporary file. Never raises.
  void CloseQuietly(int number) noexcept;
  void CloseAllQuietly() noexcept;
  bool IsOpen(int number) const;

  // Input. The next byte, or -1 at the end of the file; a byte of code 26 is
  // the end of the file and is never consumed.
  int Peek(int number);
  int Get(int number);

  // Output.
  void Write(int number, std::string_view bytes);

  // Serialises saves among every instance that writes the same files:
  // an advisory lock on the directory of the last target of each name's
  // chain of symbolic links (which a rename leaves in place), taken in
  // one fixed order (device, then inode), so that package folders linking
  // into one store wait for each other and two instances never hold one
  // lock each. Waits for the locks and holds them until UnlockSaves. Where
  // no lock can be had (a directory that cannot be opened, a file system
  // without locks) it goes on without it. A signal that interrupts the wait
  // goes to the interrupt check, which may throw to end the run.
  //
  // Once the locks are held, SIGINT, SIGTERM and SIGHUP are held back
  // until UnlockSaves, so that the files of one save are all written.
  void LockSaves(const std::vector<std::string>& names);
  // Gives the locks up and lets the held signals through; when one came
  // meanwhile, the interrupt check runs (and may throw to end the run).
  void UnlockSaves();

  // Called when a signal interrupted a call that waits (the front end then
  // acts on a signal that ends the run); the call is made again after it.
  void SetInterruptCheck(std::function<void()> check) { interrupt_check_ = std::move(check); }

 private:
  struct File;
  File& Checked(int number, FileMode mode);
  void Interrupted();
  // UnlockSaves without the check: true when a signal came while held.
  bool EndSave() noexcept;
  std::array<std::unique_ptr<File>, kMaxFileNumber + 1> files_;
  std::vector<int> lock_fds_;
  SignalHold hold_;
  std::function<void()> interrupt_check_;
};

}  // namespace quillon::pc
