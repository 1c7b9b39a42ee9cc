#include "app/host_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "frontends/common/keys.hpp"
#include "frontends/common/output_file.hpp"
#include "frontends/common/picture.hpp"
#include "frontends/common/png.hpp"

namespace quillon {
namespace {

namespace fs = std::filesystem;

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// The whole of a small text file, or nothing where it cannot be read.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return text;
  char piece[4096];
  for (ssize_t n; text.size() < (1 << 20) && (n = ::read(fd, piece, sizeof piece)) > 0;)
    text.append(piece, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// XDG_PICTURES_DIR from user-dirs.dirs: a line XDG_PICTURES_DIR="$HOME/..."
// or an absolute path.
std::string PicturesFromUserDirs(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dir = config && *config ? config : home + "/.config";
  const std::string text = ReadSmallFile(dir + "/user-dirs.dirs");
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end_of_line = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end_of_line - at);
    at = end_of_line + 1;
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0) return home + value.substr(5);
    return value.rfind('/', 0) == 0 ? value : std::string();
  }
  return {};
}

}  // namespace

std::string DefaultCaptureDir() {
  const char* h = std::getenv("HOME");
  const std::string home = h && *h ? h : "";
  std::string pictures = home.empty() ? std::string() : PicturesFromUserDirs(home);
  if (pictures.empty()) {
    const char* env = std::getenv("XDG_PICTURES_DIR");
    if (env && *env) pictures = env;
  }
  if (IsDirectory(pictures)) return pictures;
  return home.empty() ? "." : home;
}

std::string ScreenshotName(long long t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char name[40];
  std::strftime(name, sizeof name, "quillon-%Y%m%d-%H%M%S.png", &tm);
  return name;
}

HostInput::~HostInput() {
  if (record_fd_ >= 0) ::close(record_fd_);
}

bool HostInput::OpenRecord(const std::string& path, const std::string& tail, std::string& error) {
  // The replay needs the run's mouse driver too: none, where the user had
  // no pointer.
  const std::string mouse = m_.mouse.installed() ? "" : " --no-mouse";
  record_fd_ = frontends::OpenOutput(path, true);
  if (record_fd_ < 0) {
    error = frontends::OutputReason(path, errno);
    return false;
  }
  record_path_ = path;
  std::string head =
      "# Quillon input record: replay it with\n"
      "#   quillon --display=headless" +
      mouse + " --script=" + path + (tail.empty() ? "" : " -- " + tail) + "\n";
  if (!frontends::WriteAll(record_fd_, head.data(), head.size())) {
    error = frontends::OutputReason(path, errno);
    CutToWholeLines();
    return false;
  }
  record_size_ = static_cast<off_t>(head.size());
  return true;
}

void HostInput::CutToWholeLines() {
  struct stat st {};
  if (::fstat(record_fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > record_size_ &&
      ::ftruncate(record_fd_, record_size_) != 0) {
    // Nothing more to do: the message says the record is cut short.
  }
}

void HostInput::WaitEnds(pc::Nanos deadline) {
  in_wait_ = false;
  const pc::Nanos now = m_.clock().Now();
  // A replay's wait ends at its deadline, or at the event that ended it.
  wake_ = now >= deadline ? deadline : delivered_ ? last_stamp_ : now;
  wake_ = std::max(wake_, last_stamp_);
}

void HostInput::Record(const std::string& event) {
  if (record_fd_ < 0) return;
  // A wait ends with the input it took, all of it at once, as a replay's
  // wait that ends at the first of them.
  const pc::Nanos t =
      in_wait_ ? (delivered_ ? last_stamp_ : std::max(m_.clock().Now(), last_stamp_)) : wake_;
  last_stamp_ = t;
  delivered_ = true;
  char when[40];
  std::snprintf(when, sizeof when, "@%lld.%09lld ", static_cast<long long>(t / pc::kNanosPerSecond),
                static_cast<long long>(t % pc::kNanosPerSecond));
  const std::string line = when + event + "\n";
  // One write a line, with the file opened for appending: a run killed at
  // any moment leaves whole lines. A line the disk took only part of is cut
  // off again, so the record still ends with a whole line.
  if (frontends::WriteAll(record_fd_, line.data(), line.size())) {
    record_size_ += static_cast<off_t>(line.size());
    return;
  }
  const int error = errno;
  CutToWholeLines();
  ::close(record_fd_);
  record_fd_ = -1;
  throw OutputFailure(record_path_, frontends::OutputReason(record_path_, error));
}

void HostInput::RecordButtons(const char* what, int mask) {
  static constexpr const char* kButtons[] = {"left", "right", "middle"};
  for (int b = 0; b < 3; ++b)
    if (mask & (1 << b)) Record(std::string(what) + " " + kButtons[b]);
}

bool HostInput::Key(const std::string& key) {
  if (key == pc::ExtendedKey(kScreenshotScan)) {
    Screenshot();
    return true;
  }
  if (key == pc::ExtendedKey(kMuteScan)) {
    ToggleMute();
    return true;
  }
  Record("key " + frontends::PcKeyName(key));
  return false;
}

void HostInput::Move(int x, int y) {
  Record("move " + std::to_string(x) + " " + std::to_string(y));
}

void HostInput::Press(int mask) {
  RecordButtons("press", mask);
}

void HostInput::Release(int mask) {
  RecordButtons("release", mask);
}

void HostInput::Screenshot() {
  // Looked up at the first screenshot, which most runs never take.
  if (capture_dir_.empty()) capture_dir_ = DefaultCaptureDir();
  const std::string name = ScreenshotName(std::time(nullptr));
  fs::path path = fs::path(capture_dir_) / name;
  // A second screenshot within the same second gets a number.
  std::error_code ec;
  for (int n = 2; fs::exists(path, ec) && n < 1000; ++n)
    path = fs::path(capture_dir_) /
           (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".png");
  if (frontends::WritePng(frontends::RenderScreen(m_.video), path.string())) {
    m_.frontend().ShowNotice("Screenshot saved to " + path.string());
  } else {
    m_.frontend().ShowNotice("Cannot save a screenshot in " + capture_dir_);
  }
}

void HostInput::ToggleMute() {
  if (speaker_ == nullptr) {
    m_.frontend().ShowNotice("No sound to mute");
    return;
  }
  speaker_->SetMuted(!speaker_->muted());
  m_.frontend().ShowNotice(speaker_->muted() ? "Sound off" : "Sound on");
}

}  // namespace quillon
