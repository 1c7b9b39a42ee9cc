// LoadConfig on a real DISK.INF holding any bytes, then, when it loaded,
// WriteConfigFiles and LoadConfig again.
//
// Checked: loading fails only with error 6 (too long, or a code outside 16
// bits) or 62 (too few fields); the file written is exactly the four lines
// of the record; it reads back as the same record (the label where the
// writer's form can carry it: an item that was quoted may hold commas and
// line ends, which are then read as separators); HARDDISK.INF is written
// for the floppy label only; no file stays open.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/frontend_kind.hpp"
#include "app/session.hpp"
#include "check.hpp"
#include "pc/machine.hpp"
#include "screens/config_files.hpp"
#include "screens/program.hpp"
#include "services/runtime.hpp"
#include "services/text.hpp"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;

void RemoveDir() {
  std::error_code ec;
  fs::remove_all(g_dir, ec);
}

std::string Read(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const char* name, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
  ::close(fd);
}

struct World {
  quillon::Session session{{}, quillon::HeadlessKind()};
  quillon::Runtime& rt = session.runtime();
  quillon::Program& p = session.program();
  quillon::pc::Machine& machine = session.machine();
};

// Loads DISK.INF into a fresh record; the error number, or 0.
int Load(quillon::Program& p, quillon::ConfigRecord& out) {
  quillon::Runtime& rt = p.rt;
  p.config = {};
  try {
    quillon::LoadConfig(p);
  } catch (const quillon::pc::RuntimeError& e) {
    rt.CloseQuietly(quillon::kConfigFileNumber);  // as the error screen does
    out = p.config;
    return e.number();
  }
  out = p.config;
  return 0;
}

// A label the unquoted item form reads back unchanged.
bool Carried(const std::string& label) {
  return label.find_first_of(",\r\t\n\x1a") == std::string::npos &&
         (label.empty() || (label[0] != ' ' && label[0] != '"'));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / "quillon-fuzz-XXXXXX").string();
  FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
  g_dir = tmpl;
  fs::current_path(g_dir);
  std::atexit(RemoveDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World w;
  ::unlink(quillon::kHardDiskInfName);
  Write(quillon::kDiskInfName, data, size);

  quillon::ConfigRecord loaded;
  const int error = Load(w.p, loaded);
  FUZZ_CHECK(!w.machine.files.IsOpen(quillon::kConfigFileNumber));
  if (error != 0) {
    FUZZ_CHECK(error == 6 || error == 62);
    return 0;
  }

  w.p.config = loaded;
  quillon::WriteConfigFiles(w.p);
  FUZZ_CHECK(!w.machine.files.IsOpen(quillon::kConfigFileNumber));
  const std::string tail = loaded.CarriedLine + "\r\n" + quillon::NumberText(loaded.MonitorCode) +
                           "\r\n" + quillon::NumberText(loaded.PrinterCode) + "\r\n";
  FUZZ_CHECK(Read(quillon::kDiskInfName) == loaded.DiskLabel + "\r\n" + tail);
  const bool floppy = loaded.DiskLabel == quillon::kFloppyLabel;
  FUZZ_CHECK(fs::exists(quillon::kHardDiskInfName) == floppy);
  if (floppy) FUZZ_CHECK(Read(quillon::kHardDiskInfName) == std::string("QUILLON\r\n") + tail);

  if (!Carried(loaded.DiskLabel)) return 0;
  quillon::ConfigRecord again;
  FUZZ_CHECK(Load(w.p, again) == 0);
  FUZZ_CHECK(again.DiskLabel == loaded.DiskLabel);
  FUZZ_CHECK(again.CarriedLine == loaded.CarriedLine);
  FUZZ_CHECK(again.MonitorCode == loaded.MonitorCode);
  FUZZ_CHECK(again.PrinterCode == loaded.PrinterCode);
  return 0;
}
