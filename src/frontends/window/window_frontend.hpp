// The window front end on SDL: opens the window, turns SDL's events into the
// machine's keys and pointer, and presents the picture. What it decides
// without SDL lives beside it: where the picture and the pointer are
// (window_geometry), what to draw again (window_picture), the focusing click
// (focus_click), the window's own keys (sdl_keys), its times (window_timing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontends/common/signal_guard.hpp"
#include "frontends/common/window_options.hpp"
#include "frontends/window/focus_click.hpp"
#include "frontends/window/picture_scale.hpp"
#include "frontends/window/window_geometry.hpp"
#include "frontends/window/window_picture.hpp"
#include "pc/frontend.hpp"
#include "pc/machine.hpp"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace quillon::window {

class WindowFrontEnd final : public pc::FrontEnd {
 public:
  WindowFrontEnd(pc::Machine& m, const frontends::WindowOptions& options)
      : m_(m), options_(options) {
    picture_.SteadyCursor(options_.accessible);
  }
  ~WindowFrontEnd() override { Close(); }
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  bool Open(std::string& error);
  void Pump(pc::Machine& m) override;
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override;
  // The window stays as it is while a module is started: when the start
  // succeeds the program's image is gone and the window with it, and when it
  // fails the program goes on in the same window, same size, same place,
  // full screen or not.
  void Release() override;
  void Reacquire() override { redraw_all_ = true; }
  bool HasPointer() const override { return true; }
  void ShowNotice(const std::string& text) override;

 private:
  void Close();
  void HandleEvent(const SDL_Event& e);
  void HandleWindowEvent(const SDL_Event& e);
  void HandleKey(const SDL_Event& e);
  void HandleButton(const SDL_Event& e);
  void ToggleFullScreen();
  // Full screen through the window manager, or where none runs, the
  // window itself at the display's bounds.
  void SetFullScreen(bool full);
  void FollowPlacement();
  void EndNotice();
  // With accessible: the title carries the focus row's text.
  void FollowFocusTitle();
  void Present();
  void PointerTo(Point points);
  // The desktop's pointer in the window's points, asked of the display;
  // none while it is off the window.
  std::optional<Point> PointerInWindow() const;
  Scaling ScalingMode() const {
    return options_.integer_scaling ? Scaling::kInteger : Scaling::kFit;
  }
  Size SizeInPoints() const;
  Size SizeInPixels() const;
  void UpdateDesktopPointer();

  pc::Machine& m_;
  frontends::WindowOptions options_;
  // SIGINT, SIGTERM and SIGHUP end the program through a BreakRequest at the
  // next pump, so that the session closes the window as it does for the
  // exit item.
  frontends::SignalGuard signals_{frontends::SignalGuard::Signals::kTerminate};
  SDL_Window* window_ = nullptr;
  // The window's pixels as XRGB8888 where the window's own are not.
  SDL_Surface* canvas_ = nullptr;
  // The window surface last drawn into, and its size.
  SDL_Surface* surface_ = nullptr;
  Size surface_size_;
  // Whether the heap is trimmed after the next drawing (the size changed).
  bool trim_ = false;
  bool redraw_all_ = true;
  // Full screen without a window manager, and the window it was before.
  bool bare_full_ = false;
  Rect windowed_;
  WindowPicture picture_;
  std::vector<Rect> damage_;  // picture rectangles, kept for their room
  Rect area_;
  // Pointer in window pixels and as the last event gave it (in points), and
  // whether it is over the window.
  Point pointer_{-1, -1};
  Point pointer_points_{-1, -1};
  bool pointer_inside_ = false;
  int desktop_pointer_ = -1;  // SDL_ENABLE / SDL_DISABLE as last set
  bool swallow_text_ = false;
  std::uint64_t input_count_ = 0;
  // The driver's position as the program last set it, once followed.
  std::uint64_t placements_seen_ = 0;
  FocusClick focus_click_;
  // When the notice in the title ends; 0: none.
  pc::Nanos notice_until_ = 0;
  // The title as last set for the focus (empty: not set since the notice).
  std::string focus_title_;
  struct FocusSeen {
    std::uint64_t generation = 0;
    int row = -1, col = -1;
    bool operator==(const FocusSeen&) const = default;
  };
  FocusSeen focus_seen_;
};

}  // namespace quillon::window
