// Run-time errors of the machine and the services: an exception carrying the
// program's error number (5 illegal function call, 53 file not found, ...).
#pragma once

#include <stdexcept>
#include <string>

namespace quillon::pc {

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(int number)
      : std::runtime_error("run-time error " + std::to_string(number)), number_(number) {}
  int number() const noexcept { return number_; }

 private:
  int number_;
};

// Error numbers raised by the services.
namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kResumeWithoutError = 20;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kBadFileNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kWriteProtected = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

}  // namespace quillon::pc
