#include "app/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <variant>

#include "app/limits.hpp"
#include "launch/launch.hpp"
#include "pc/error.hpp"
#include "pc/exit_status.hpp"
#include "pc/program_loader.hpp"
#include "program/main_flow.hpp"
#include "screens/config_files.hpp"
#include "screens/config_record.hpp"

namespace quillon {
namespace {

namespace fs = std::filesystem;

const FrontEndKind& ChooseKind(const std::string& name, std::span<const FrontEndKind> kinds) {
  if (!name.empty()) {
    const FrontEndKind* kind = FindKind(kinds, name);
    if (kind == nullptr) throw SessionError("unknown display '" + name + "'");
    if (!kind->can_run()) throw SessionError(kind->cannot_run);
    return *kind;
  }
  for (const FrontEndKind& kind : kinds)
    if (kind.by_default && kind.can_run()) return kind;
  throw SessionError("no display can run here");
}

// The file a path names at the end of its chain of symbolic links (the last
// one may lead nowhere), absolute and without "." or "..".
fs::path FinalTarget(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return fs::weakly_canonical(p, ec).lexically_normal();
}

// True when path is the same file as the package's own file, through
// symbolic links or as a hard link of it, or would make it.
bool IsPackageFile(const fs::path& path, const fs::path& own) {
  if (FinalTarget(path) == FinalTarget(own)) return true;
  struct stat a {};
  struct stat b {};
  return ::stat(path.c_str(), &a) == 0 && ::stat(own.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Every file the run will write for the user (the record, the WAV file, the
// snapshots of the options and the script) is checked before any is
// opened: none may be one of the package's own files in the current
// directory, which it would overwrite.
void CheckOutputs(const SessionOptions& o) {
  std::vector<std::string> outputs = o.snapshots;
  for (const std::string* path : {&o.record, &o.wav})
    if (!path->empty()) outputs.push_back(*path);
  for (const headless::Event& e : o.script)
    if (const auto* s = std::get_if<headless::SnapshotAction>(&e.action))
      outputs.push_back(s->path);
  std::vector<std::string> own = {"DISK.INF", "HARDDISK.INF"};
  for (const char* module : kModuleFiles)
    if (*module != '\0') own.emplace_back(module);
  for (const std::string& path : outputs)
    for (const std::string& name : own)
      if (IsPackageFile(path, name))
        throw SessionError("will not write '" + path + "': it is the package's " + name);
}

}  // namespace

Session::Session(SessionOptions options, std::span<const FrontEndKind> kinds)
    : Session(options, ChooseKind(options.display, kinds)) {}

Session::Session(SessionOptions options, const FrontEndKind& kind)
    : options_(std::move(options)), kind_(&kind) {
  CheckOutputs(options_);
  CheckDescriptors(*kind_);
  // In every front end a write past the file size limit is error 61.
  pc::IgnoreFileSizeSignal();
  if (kind_->time == TimeSource::kVirtual) {
    auto clock = std::make_unique<pc::VirtualClock>();
    virtual_clock_ = clock.get();
    clock_ = std::move(clock);
  } else {
    clock_ = std::make_unique<pc::MonotonicClock>();
  }
  machine_ = std::make_unique<pc::Machine>(*clock_);
  frontend_ = kind_->create(*machine_, virtual_clock_, options_);
  machine_->SetFrontEnd(frontend_.get());
  runtime_ = std::make_unique<Runtime>(*machine_, options_.command_tail);
  // Decided once: the mouse driver is there when the user has a pointer.
  // The program still resets it on every menu pass and dialog. An "HD" run
  // decides when the program first looks for the driver or draws, which a
  // run that ends well never does, so that it opens no terminal for it.
  if (options_.mouse && kind_->pointer) {
    const auto decide = [this] {
      if (frontend_->HasPointer()) machine_->mouse.Install(machine_->interrupts);
    };
    if (IsHdCommand(runtime_->CommandTail()) && options_.record.empty()) {
      machine_->interrupts.Defer(pc::kMouseInterrupt, decide);
    } else {
      decide();
    }
  }
  // An "HD" run plays nothing, so it opens no audio device either (nor
  // loads SDL). Without the plugin the speaker stays silent.
  std::unique_ptr<pc::SpeakerSink> device;
  if (options_.sound && kind_->speaker != nullptr && !IsHdCommand(runtime_->CommandTail()))
    device = kind_->speaker(*clock_);
  std::unique_ptr<frontends::WavFile> wav;
  std::string why;
  if (!options_.wav.empty() && !(wav = frontends::WavFile::Create(options_.wav, why)))
    throw SessionError("cannot write '" + options_.wav + "': " + why, pc::exit_status::kOutput);
  if (device || wav) {
    speaker_ = std::make_unique<SpeakerOutputs>(std::move(device), std::move(wav));
    machine_->SetSpeaker(speaker_.get());
  }
  host_input_ = std::make_unique<HostInput>(*machine_, options_.capture_dir, speaker_.get());
  if (!options_.record.empty()) {
    if (!host_input_->OpenRecord(options_.record, options_.command_tail, why))
      throw SessionError("cannot write '" + options_.record + "': " + why,
                         pc::exit_status::kOutput);
    wait_watch_ = std::make_unique<WaitWatch>(*frontend_, *host_input_);
    machine_->SetFrontEnd(wait_watch_.get());
  }
  machine_->SetInputTap(host_input_.get());
  program_ = std::make_unique<Program>(*runtime_, menu_, choice_);
}

Session::~Session() {
  machine_->SetInputTap(nullptr);
  machine_->SetSpeaker(nullptr);
  machine_->SetFrontEnd(nullptr);
}

int Session::Run() {
  int status = 0;
  int fatal = 0;
  // An output that failed: said once the display is back.
  std::string output_path, output_message;
  try {
    status = MainFlow(*program_);
  } catch (const ProgramEnd& e) {
    status = e.status;
  } catch (const OutputFailure& e) {
    status = e.status;
    output_path = e.path;
    output_message = e.message;
  } catch (const pc::BreakRequest& b) {
    status = b.status;
  } catch (const NoScreen& n) {
    std::fprintf(stderr, "quillon: %s\n", NoScreenMessage(n).c_str());
    status = pc::exit_status::kUsage;
  } catch (const FatalError& e) {
    fatal = e.number;
    status = pc::exit_status::kErrorScreen;
  } catch (const std::bad_alloc&) {
    // Out of memory where the error loop could not take it: on the way into
    // the error screen.
    fatal = pc::err::kOutOfMemory;
    status = pc::exit_status::kErrorScreen;
  }
  try {
    frontend_->Finish(*machine_);
  } catch (const pc::BreakRequest& b) {
    status = b.status;  // what was left to show could not go out
  }
  frontend_->Release();
  if (fatal != 0) std::fprintf(stderr, "quillon: run-time error %d in the error handler\n", fatal);
  if (!output_message.empty()) std::fprintf(stderr, "quillon: %s\n", output_message.c_str());
  if (frontends::WavFile* wav = speaker_ ? speaker_->wav() : nullptr) {
    if (!wav->Finish(clock_->Now()) && wav->path() != output_path) {
      std::fprintf(stderr, "quillon: cannot write '%s': %s\n", wav->path().c_str(),
                   wav->error().c_str());
      if (status == 0 || status == pc::exit_status::kScriptUsedUp)
        status = pc::exit_status::kOutput;
    }
  }
  return status;
}

std::string Session::NoScreenMessage(const NoScreen& n) {
  const std::string hint = n.why + "; run it in a terminal, or use --display=headless";
  // An "HD" run shows nothing but the error screen of an error in reading
  // DISK.INF, its only work: that error is the cause. It is read again,
  // with nothing to show it on, to learn which error it was.
  if (!IsHdCommand(runtime_->CommandTail())) return hint;
  pc::NullFrontEnd none;
  machine_->SetFrontEnd(&none);
  int number = 0;
  try {
    runtime_->CloseQuietly(kConfigFileNumber);
    LoadConfig(*program_);
  } catch (const pc::RuntimeError& e) {
    number = e.number();
  } catch (const std::bad_alloc&) {
    number = pc::err::kOutOfMemory;
  }
  runtime_->CloseQuietly(kConfigFileNumber);
  machine_->SetFrontEnd(wait_watch_ ? static_cast<pc::FrontEnd*>(wait_watch_.get())
                                    : frontend_.get());
  if (number == 0) return hint;  // read well this time
  std::string why = "cannot be read";
  const int fd = ::open(kDiskInfName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
  } else {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) why = std::strerror(EISDIR);
    ::close(fd);
    if (number == pc::err::kInputPastEnd) why = "fewer items than a configuration has";
  }
  return std::string("'") + kDiskInfName + "': " + why + " (run-time error " +
         std::to_string(number) + "); the error screen needs a terminal or a window";
}

}  // namespace quillon
