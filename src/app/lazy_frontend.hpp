// A front end opened only when the program first draws, so that an "HD" run
// touches neither the terminal nor the display.
#pragma once

#include <functional>
#include <memory>

#include "pc/frontend.hpp"
#include "pc/machine.hpp"

namespace quillon {

class LazyFrontEnd final : public pc::FrontEnd {
 public:
  using Factory = std::function<std::unique_ptr<pc::FrontEnd>(pc::Machine&)>;
  // What HasPointer() says before the real front end is open.
  enum class PointerBeforeOpen { kNone, kMayHave };
  LazyFrontEnd(Factory factory, PointerBeforeOpen pointer)
      : factory_(std::move(factory)), pointer_(pointer == PointerBeforeOpen::kMayHave) {}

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
  bool HasPointer() const override { return real_ ? real_->HasPointer() : pointer_; }
  void Finish(pc::Machine& m) override {
    if (real_) real_->Finish(m);
  }
  void ShowNotice(const std::string& text) override {
    if (real_) real_->ShowNotice(text);
  }

 private:
  pc::FrontEnd* Get(pc::Machine& m) {
    if (!real_ && m.video.touched()) real_ = factory_(m);
    return real_.get();
  }
  Factory factory_;
  bool pointer_;
  std::unique_ptr<pc::FrontEnd> real_;
};

}  // namespace quillon
