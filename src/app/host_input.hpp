// The host's side of a run, between the front end and the machine: the
// host's own keys (a screenshot, muting the speaker), which the program
// never sees, the record of the user's input, and the speaker's outputs
// (the sound device, muted or not, and the WAV file).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "frontends/common/wav_file.hpp"
#include "pc/exit_status.hpp"
#include "pc/frontend.hpp"
#include "pc/input_tap.hpp"
#include "pc/machine.hpp"
#include "pc/speaker.hpp"

namespace quillon {

// The PC keys the host takes: Ctrl+F5 and Ctrl+F8 (code 0, then scan code
// 98 and 101).
inline constexpr unsigned char kScreenshotScan = 98;
inline constexpr unsigned char kMuteScan = 101;

// Where screenshots go by default: the XDG pictures folder (user-dirs.dirs,
// else XDG_PICTURES_DIR) where it exists, else the home folder, else ".".
std::string DefaultCaptureDir();

// The name of a screenshot taken at the local time t: quillon-YYYYMMDD-HHMMSS.png.
std::string ScreenshotName(long long t);

// An output of the run (the record, the WAV file) that can take no more:
// the run ends with status 4, and the message goes out once the display is
// given back.
struct OutputFailure : pc::BreakRequest {
  OutputFailure(const std::string& path, const std::string& reason)
      : pc::BreakRequest{pc::exit_status::kOutput},
        path(path),
        message("cannot write '" + path + "': " + reason) {}
  std::string path;
  std::string message;
};

// What the machine's speaker plays on: the sound device (silent while
// muted) and the WAV file, either of which may be absent.
class SpeakerOutputs final : public pc::SpeakerSink {
 public:
  SpeakerOutputs(std::unique_ptr<pc::SpeakerSink> device, std::unique_ptr<frontends::WavFile> wav)
      : device_(std::move(device)), wav_(std::move(wav)) {}
  // A WAV file that cannot take the tone ends the run (OutputFailure).
  void Tone(double frequency_hz, pc::Nanos start, pc::Nanos duration) override {
    if (device_ && !muted_) device_->Tone(frequency_hz, start, duration);
    if (wav_) {
      wav_->Tone(frequency_hz, start, duration);
      if (!wav_->error().empty()) throw OutputFailure(wav_->path(), wav_->error());
    }
  }
  void KeepOpen(bool keep) override {
    if (device_) device_->KeepOpen(keep);
  }
  // Muting silences the device only: the WAV file keeps the program's sound.
  bool muted() const { return muted_; }
  void SetMuted(bool muted) { muted_ = muted; }
  frontends::WavFile* wav() { return wav_.get(); }

 private:
  std::unique_ptr<pc::SpeakerSink> device_;
  std::unique_ptr<frontends::WavFile> wav_;
  bool muted_ = false;
};

// The tap on the machine's input.
class HostInput final : public pc::InputTap {
 public:
  // capture_dir: where screenshots go, empty for DefaultCaptureDir().
  // speaker: muted by Ctrl+F8, or nullptr (nothing to mute). A record file
  // is opened with OpenRecord.
  HostInput(pc::Machine& m, std::string capture_dir, SpeakerOutputs* speaker)
      : m_(m), capture_dir_(std::move(capture_dir)), speaker_(speaker) {}
  ~HostInput() override;
  HostInput(const HostInput&) = delete;
  HostInput& operator=(const HostInput&) = delete;

  // Starts the record of the user's input in path, in the headless script
  // format; tail is the command tail, noted for the replay with the mouse
  // driver's presence (decided by now). False with error set (the system's
  // reason) when the file cannot be created; a FIFO without a reader is
  // that at once.
  bool OpenRecord(const std::string& path, const std::string& tail, std::string& error);

  bool Key(const std::string& key) override;
  void Move(int x, int y) override;
  void Press(int mask) override;
  void Release(int mask) override;

  // The program's waits, as WaitWatch sees them. A record gives each event
  // the time at which a replay on virtual time, where the program's own
  // work takes no time, has the program where it took the event: the
  // moment the first input of a wait came (the rest of that wait's input
  // with it), else the end of the last wait.
  void WaitBegins() { in_wait_ = true, delivered_ = false; }
  void WaitEnds(pc::Nanos deadline);

 private:
  void Screenshot();
  void ToggleMute();
  // One line of the record, at the machine's time now, written at once in
  // one write. A line that cannot be written whole is taken back where the
  // file allows it and ends the run (OutputFailure).
  void Record(const std::string& event);
  void RecordButtons(const char* what, int mask);
  // Takes back what a failed write left of a line, where the record is a
  // file.
  void CutToWholeLines();

  pc::Machine& m_;
  std::string capture_dir_;
  SpeakerOutputs* speaker_;
  int record_fd_ = -1;
  std::string record_path_;
  off_t record_size_ = 0;  // the bytes of whole lines written
  bool in_wait_ = false;
  bool delivered_ = false;  // an event came during this wait
  pc::Nanos last_stamp_ = 0;
  pc::Nanos wake_ = 0;  // when the last wait ended, as a replay has it
};

// The machine's front end with its waits reported to the host input.
class WaitWatch final : public pc::FrontEnd {
 public:
  WaitWatch(pc::FrontEnd& inner, HostInput& host) : inner_(inner), host_(host) {}
  void Pump(pc::Machine& m) override { inner_.Pump(m); }
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override {
    host_.WaitBegins();
    try {
      inner_.Wait(m, deadline, for_input);
    } catch (...) {
      host_.WaitEnds(deadline);
      throw;
    }
    host_.WaitEnds(deadline);
  }
  void Release() override { inner_.Release(); }
  void Reacquire() override { inner_.Reacquire(); }
  bool HasPointer() const override { return inner_.HasPointer(); }
  void Finish(pc::Machine& m) override { inner_.Finish(m); }
  void ShowNotice(const std::string& text) override { inner_.ShowNotice(text); }

 private:
  pc::FrontEnd& inner_;
  HostInput& host_;
};

}  // namespace quillon
