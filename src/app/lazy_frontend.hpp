// A front end opened only when the program first draws, so that an "HD" run
// touches neither the terminal nor the display.
#pragma once

#include <functional>
#include <memory>

#include "pc/frontend.hpp"
#include "pc/machine.hpp"
#include "pc/mouse_driver.hpp"

namespace quillon {

class LazyFrontEnd final : public pc::FrontEnd {
 public:
  using Factory = std::function<std::unique_ptr<pc::FrontEnd>(pc::Machine&)>;
  // What HasPointer() says before the real front end is open: no pointer,
  // maybe one, or the real front end's answer (which opens it).
  enum class PointerBeforeOpen { kNone, kMayHave, kAsk };
  LazyFrontEnd(pc::Machine& m, Factory factory, PointerBeforeOpen pointer)
      : m_(m), factory_(std::move(factory)), pointer_(pointer) {}

  void Pump(pc::Machine& m) override {
    if (pc::FrontEnd* f = Get(m)) f->Pump(m);
  }
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override {
    if (pc::FrontEnd* f = Get(m)) {
      f->Wait(m, deadline, for_input);
    } else {
      m.clock().SleepUntil(deadline);
    }
  }
  void Release() override {
    if (real_) real_->Release();
  }
  void Reacquire() override {
    if (real_) real_->Reacquire();
  }
  bool HasPointer() const override {
    if (!real_ && pointer_ == PointerBeforeOpen::kAsk) Open();
    return real_ ? real_->HasPointer() : pointer_ == PointerBeforeOpen::kMayHave;
  }
  void Finish(pc::Machine& m) override {
    if (real_) real_->Finish(m);
  }
  void ShowNotice(const std::string& text) override {
    if (real_) real_->ShowNotice(text);
  }

 private:
  pc::FrontEnd* Get(pc::Machine& m) {
    if (!real_ && m.video.touched()) Open();
    return real_.get();
  }
  void Open() const {
    real_ = factory_(m_);
    // A mouse driver still to be decided is decided now, before the front
    // end starts: it reports the pointer only to a driver that is there.
    m_.interrupts.Resolve(pc::kMouseInterrupt);
  }
  pc::Machine& m_;
  Factory factory_;
  PointerBeforeOpen pointer_;
  // Opened on first need, which may be a question.
  mutable std::unique_ptr<pc::FrontEnd> real_;
};

}  // namespace quillon
