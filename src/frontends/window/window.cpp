#include "frontends/window/window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "frontends/common/picture.hpp"
#include "frontends/common/signal_guard.hpp"
#include "frontends/window/display.hpp"
#include "frontends/window/icon.hpp"
#include "frontends/window/picture_scale.hpp"
#include "frontends/window/sdl_keys.hpp"
#include "pc/exit_status.hpp"

namespace quillon::window {

namespace {

constexpr const char* kTitle = "Quillon";
// The text cursor is on for 16 frames of 60 Hz and off for 16, as on a
// colour adapter.
constexpr pc::Nanos kBlinkHalf = pc::kNanosPerSecond * 16 / 60;
// How long a notice stays in the title.
constexpr pc::Nanos kNoticeTime = 4 * pc::kNanosPerSecond;
// A button pressed this soon after the window got the focus, with no other
// input in between, is the click that gave it the focus (window managers
// give the focus, then pass that click on).
constexpr Uint32 kFocusClickMillis = 250;

void SetCommonHints() {
  // The program keeps its own signal handling, the screen saver stays
  // allowed while the menu waits, and SDL drops a click that comes right
  // with the focus (the window drops a few more itself). The window's pixels go straight to the
  // display (X11 shared memory) rather than through an OpenGL texture:
  // updates are a few small rectangles, and a software OpenGL would keep a
  // pool of threads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "0");
}

// The X server under SDL. Left to SDL and Xlib, a window destroyed by
// another client ends the process with the failed request printed (the
// next drawing into it fails), and a lost connection does the same. The
// window's own X errors are noted instead, and the program ends with one
// line saying what happened.
std::atomic<unsigned long> x_window{0};
std::atomic<bool> x_window_gone{false};

int OnXError(Display*, XErrorEvent* e) {
  if (e->resourceid == x_window.load() &&
      (e->error_code == BadWindow || e->error_code == BadDrawable))
    x_window_gone = true;
  return 0;  // others are SDL's to survive; none of them ends the program
}

int OnXConnectionLost(Display*) {
  // Xlib ends the process when this returns, and nothing of the display can
  // be used any more: say so, and end as the program does for a lost display.
  static constexpr char kLine[] = "quillon: the connection to the display was lost\n";
  std::fflush(stdout);
  if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
  }
  ::_exit(pc::exit_status::kDisplayLost);
}

void WatchX(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  x_window = info.info.x11.window;
  x_window_gone = false;
  // Xlib is there already, loaded with SDL.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using SetError = XErrorHandler (*)(XErrorHandler);
  using SetIoError = XIOErrorHandler (*)(XIOErrorHandler);
  if (auto* set = reinterpret_cast<SetError>(::dlsym(xlib, "XSetErrorHandler"))) set(OnXError);
  if (auto* set = reinterpret_cast<SetIoError>(::dlsym(xlib, "XSetIOErrorHandler")))
    set(OnXConnectionLost);
  ::dlclose(xlib);
  // The raw X events, for the window's DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool IsOwnDestroyNotify(const SDL_Event& e) {
  const SDL_SysWMmsg* msg = e.syswm.msg;
  return msg != nullptr && msg->subsystem == SDL_SYSWM_X11 &&
         msg->msg.x11.event.type == DestroyNotify &&
         msg->msg.x11.event.xdestroywindow.window == x_window.load();
}

void SetIcon(SDL_Window* window) {
  if (kIconWidth <= 0 || kIconHeight <= 0) return;  // a window without an icon
  // SDL only reads the pixels (it copies them for the window manager).
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(kIconRgba), kIconWidth,
                                         kIconHeight, 32, kIconWidth * 4, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

// The source pixel under the middle of destination pixel d.
int SourceAtMiddle(int d, int dst, int src) {
  return static_cast<int>((2 * static_cast<std::int64_t>(d) + 1) * src / (2 * dst));
}
// The destination pixel whose middle shows source pixel s.
int DestinationOf(int s, int dst, int src) {
  return static_cast<int>((2 * static_cast<std::int64_t>(s) + 1) * dst / (2 * src));
}

class WindowFrontEnd final : public pc::FrontEnd {
 public:
  WindowFrontEnd(pc::Machine& m, const frontends::WindowOptions& options)
      : m_(m), options_(options) {}
  ~WindowFrontEnd() override { Close(); }

  bool Open(std::string& error);
  void Pump(pc::Machine& m) override;
  void Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) override;
  // The window stays as it is while a module is started: when the start
  // succeeds the program's image is gone and the window with it, and when it
  // fails the program goes on in the same window, same size, same place,
  // full screen or not.
  void Release() override {
    if (window_ != nullptr) SDL_ShowCursor(SDL_ENABLE);
    system_pointer_ = SDL_ENABLE;
  }
  void Reacquire() override { redraw_all_ = true; }
  bool HasPointer() const override { return true; }
  void ShowNotice(const std::string& text) override;

 private:
  void Close();
  void HandleEvent(const SDL_Event& e);
  void ToggleFullScreen();
  void FollowPlacement();
  void EndNotice();
  void Present();
  bool CursorPhaseOn() const { return (m_.clock().Now() / kBlinkHalf) % 2 == 0; }
  pc::Nanos NextBlinkEdge() const { return (m_.clock().Now() / kBlinkHalf + 1) * kBlinkHalf; }
  void PointerTo(int wx, int wy);
  Scaling ScalingMode() const {
    return options_.integer_scaling ? Scaling::kInteger : Scaling::kFit;
  }
  void UpdateSystemPointer();

  pc::Machine& m_;
  frontends::WindowOptions options_;
  // SIGINT, SIGTERM and SIGHUP end the program through a BreakRequest at the
  // next pump, so that main closes the window as it does for the exit item.
  frontends::SignalGuard signals_{frontends::SignalGuard::Signals::kTerminate};
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvas_ = nullptr;  // the window's pixels, XRGB8888
  bool redraw_all_ = true;
  // What the screen shows apart from the text cursor: video memory and the
  // driver's cursor cell.
  using ContentKey = std::tuple<std::uint64_t, bool, int, int>;
  // The picture in the window now and what it was drawn from.
  frontends::Image shown_;
  ContentKey shown_content_{};
  bool shown_cursor_ = false;
  // The current screen rendered with and without the text cursor.
  frontends::Image with_cursor_, without_cursor_;
  ContentKey cache_content_{};
  bool cache_valid_ = false;
  Rect area_;
  // Pointer in window pixels and as the last event gave it, and whether it
  // is over the window.
  int pointer_x_ = -1, pointer_y_ = -1;
  int pointer_wx_ = -1, pointer_wy_ = -1;
  bool pointer_inside_ = false;
  int system_pointer_ = -1;  // SDL_ENABLE / SDL_DISABLE as last set
  bool swallow_text_ = false;
  std::uint64_t input_count_ = 0;
  // The driver's position as the program last set it, once followed.
  std::uint64_t placements_seen_ = 0;
  // When the focus came, whether any input came since, and the buttons of a
  // focusing click, whose releases are dropped with the presses.
  Uint32 focus_at_ = 0;
  bool focus_fresh_ = false;
  int dropped_buttons_ = 0;
  // When the notice in the title ends; 0: none.
  pc::Nanos notice_until_ = 0;
};

bool WindowFrontEnd::Open(std::string& error) {
  if (window_ != nullptr) return true;
  SetCommonHints();
  if (!StartVideo(error)) return false;
  // As asked, else the largest 640 x 480 multiple (up to 3) that fits the
  // desktop with room for the window's frame.
  int scale = options_.scale;
  if (scale <= 0) {
    scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      while (scale < 3 && 640 * (scale + 1) <= usable.w - 32 && 480 * (scale + 1) <= usable.h - 64)
        ++scale;
    }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale,
                             480 * scale, flags);
  if (window_ == nullptr) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SetIcon(window_);
  WatchX(window_);
  SDL_SetWindowMinimumSize(window_, 320, 240);
  SDL_StartTextInput();
  redraw_all_ = true;
  system_pointer_ = -1;
  Present();
  return true;
}

void WindowFrontEnd::Close() {
  if (window_ == nullptr) return;
  if (x_window_gone) {
    // SDL would wait for the server to confirm that the window is unmapped,
    // which it never does for a window that is not there: the process
    // leaves SDL as it is.
    window_ = nullptr;
    return;
  }
  SDL_ShowCursor(SDL_ENABLE);
  SDL_StopTextInput();
  if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
  canvas_ = nullptr;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  x_window = 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last user of SDL also lets go of what SDL keeps beside the
  // subsystems (its D-Bus connection).
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

void WindowFrontEnd::Pump(pc::Machine&) {
  if (const int sig = signals_.Take().terminate; sig != 0)
    throw pc::BreakRequest{pc::exit_status::Signal(sig)};
  if (window_ == nullptr) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) HandleEvent(e);
  if (x_window_gone) {
    std::fputs("quillon: the window was destroyed from outside\n", stderr);
    throw pc::BreakRequest{pc::exit_status::kDisplayLost};
  }
  if (notice_until_ != 0 && m_.clock().Now() >= notice_until_) EndNotice();
  Present();
  FollowPlacement();
}

void WindowFrontEnd::ShowNotice(const std::string& text) {
  if (window_ == nullptr) return;
  SDL_SetWindowTitle(window_, (std::string(kTitle) + " - " + text).c_str());
  notice_until_ = std::max<pc::Nanos>(m_.clock().Now() + kNoticeTime, 1);
}

void WindowFrontEnd::EndNotice() {
  notice_until_ = 0;
  SDL_SetWindowTitle(window_, kTitle);
}

void WindowFrontEnd::ToggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw_all_ = true;
}

void WindowFrontEnd::FollowPlacement() {
  // The program put the driver's cursor somewhere: the user's pointer goes
  // there too, so that the two agree until the user moves it. Only while
  // the window has the keyboard, so that no other program loses the
  // pointer (nor gets it back later where the program once put it).
  const std::uint64_t placements = m_.mouse.placements();
  if (placements == placements_seen_ || area_.w <= 0 || area_.h <= 0) return;
  placements_seen_ = placements;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) == 0) return;
  const int px = area_.x + DestinationOf(m_.mouse.x(), area_.w, 640);
  const int py = area_.y + DestinationOf(m_.mouse.y(), area_.h, 200);
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  if (pw <= 0 || ph <= 0) return;
  pointer_wx_ = static_cast<int>(static_cast<std::int64_t>(px) * ww / pw);
  pointer_wy_ = static_cast<int>(static_cast<std::int64_t>(py) * wh / ph);
  SDL_WarpMouseInWindow(window_, pointer_wx_, pointer_wy_);
  pointer_x_ = px;
  pointer_y_ = py;
  pointer_inside_ = true;
}

void WindowFrontEnd::Wait(pc::Machine& m, pc::Nanos deadline, bool for_input) {
  if (window_ == nullptr) {
    Pump(m);
    m.clock().SleepUntil(deadline);
    Pump(m);
    return;
  }
  const std::uint64_t input_before = input_count_;
  for (;;) {
    Pump(m);
    if (for_input && input_count_ != input_before) return;
    const pc::Nanos now = m.clock().Now();
    if (now >= deadline) return;
    pc::Nanos wake = deadline;
    if (m.video.text()) wake = std::min(wake, NextBlinkEdge());
    if (notice_until_ != 0) wake = std::min(wake, notice_until_);
    m.clock().WaitForEvents(wake, [this](pc::Nanos timeout) {
      SDL_Event e;
      const int ms = pc::WaitMillis(timeout);
      if ((ms == 0 ? SDL_PollEvent(&e) : SDL_WaitEventTimeout(&e, ms)) != 0) HandleEvent(e);
    });
  }
}

void WindowFrontEnd::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw pc::BreakRequest{0};
    case SDL_SYSWMEVENT:
      if (IsOwnDestroyNotify(e)) x_window_gone = true;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw pc::BreakRequest{0};
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          // The picture's new place, at once: the pointer now lies over
          // another part of it, and pointer events that follow are read
          // against it.
          int pw = 0, ph = 0;
          SDL_GetWindowSizeInPixels(window_, &pw, &ph);
          area_ = PictureRect(pw, ph, ScalingMode());
          if (pointer_inside_) PointerTo(pointer_wx_, pointer_wy_);
          redraw_all_ = true;
          break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          redraw_all_ = true;
          break;
        case SDL_WINDOWEVENT_ENTER:
          pointer_inside_ = true;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          pointer_inside_ = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focus_at_ = e.window.timestamp;
          focus_fresh_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      focus_fresh_ = false;
      const SDL_Keysym& k = e.key.keysym;
      swallow_text_ = false;
      // Alt+Enter and F11 switch full screen on and off; the program never
      // sees them.
      const bool alt_enter =
          (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0;
      const bool f11 = k.sym == SDLK_F11 && (k.mod & (KMOD_ALT | KMOD_CTRL | KMOD_SHIFT)) == 0;
      if (alt_enter || f11) {
        ToggleFullScreen();
        swallow_text_ = true;
        break;
      }
      // Ctrl+C and Ctrl+Break stop the program, as a break does.
      if ((k.mod & KMOD_CTRL) != 0 && (k.sym == SDLK_c || k.sym == SDLK_PAUSE))
        throw pc::BreakRequest{pc::exit_status::Signal(SIGINT)};
      const KeyDown down = TranslateKeyDown(k);
      swallow_text_ = down.swallow_text;
      if (down.key) {
        m_.keyboard.Push(*down.key);
        ++input_count_;
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (swallow_text_) break;
      for (const char c : TranslateText(e.text.text)) m_.keyboard.PushChar(c);
      ++input_count_;
      break;
    case SDL_MOUSEMOTION:
      focus_fresh_ = false;
      PointerTo(e.motion.x, e.motion.y);
      pointer_inside_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PointerTo(e.button.x, e.button.y);
      int mask = 0;
      if (e.button.button == SDL_BUTTON_LEFT) mask = 1;
      if (e.button.button == SDL_BUTTON_RIGHT) mask = 2;
      if (e.button.button == SDL_BUTTON_MIDDLE) mask = 4;
      if (mask == 0) break;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        // The click that brought the window to the front only did that. (A
        // window manager gives the focus first, then passes the click on.)
        const bool focusing = focus_fresh_ && e.button.timestamp - focus_at_ < kFocusClickMillis;
        focus_fresh_ = false;
        if (focusing) {
          dropped_buttons_ |= mask;
          break;
        }
        m_.mouse.Press(mask);
      } else {
        focus_fresh_ = false;
        if ((dropped_buttons_ & mask) != 0) {
          dropped_buttons_ &= ~mask;
          break;
        }
        m_.mouse.Release(mask);
      }
      ++input_count_;
      break;
    }
    default:
      break;
  }
}

void WindowFrontEnd::PointerTo(int wx, int wy) {
  pointer_wx_ = wx;
  pointer_wy_ = wy;
  // Window coordinates to pixels (they differ on scaled displays).
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  if (ww > 0 && wh > 0) {
    wx = static_cast<int>(static_cast<std::int64_t>(wx) * pw / ww);
    wy = static_cast<int>(static_cast<std::int64_t>(wy) * ph / wh);
  }
  pointer_x_ = wx;
  pointer_y_ = wy;
  if (area_.w <= 0 || area_.h <= 0) return;
  // Driver units: 8 a text column over the 640 picture columns, 8 a text
  // row over the 200 lines of the screen.
  const int px = std::clamp(wx - area_.x, 0, area_.w - 1);
  const int py = std::clamp(wy - area_.y, 0, area_.h - 1);
  m_.mouse.MoveTo(SourceAtMiddle(px, area_.w, 640), SourceAtMiddle(py, area_.h, 200));
}

void WindowFrontEnd::UpdateSystemPointer() {
  const bool hide =
      m_.mouse.cursor_shown() && pointer_inside_ && area_.Contains(pointer_x_, pointer_y_);
  const int want = hide ? SDL_DISABLE : SDL_ENABLE;
  if (want != system_pointer_) {
    SDL_ShowCursor(want);
    system_pointer_ = want;
  }
}

void WindowFrontEnd::Present() {
  if (window_ == nullptr) return;
  UpdateSystemPointer();
  const pc::Video& video = m_.video;
  const bool mouse_shown = m_.mouse.cursor_shown();
  const ContentKey content{video.generation(), video.touched(), mouse_shown ? m_.mouse.col() : -1,
                           mouse_shown ? m_.mouse.row() : -1};
  const bool cursor = video.text() && video.touched() && CursorPhaseOn();

  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    // A video driver without a framebuffer of its own (Wayland): let SDL
    // put the pixels through a texture after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
  }
  if (canvas_ == nullptr || canvas_->w != surface->w || canvas_->h != surface->h) {
    if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
    canvas_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (canvas_ == nullptr) return;
    redraw_all_ = true;
  }
  if (!redraw_all_ && content == shown_content_ && cursor == shown_cursor_) return;

  if (!cache_valid_ || content != cache_content_) {
    // Both phases of the text cursor at once: the blink then only switches
    // between them.
    if (video.touched()) {
      frontends::RenderOptions options;
      options.mouse = &m_.mouse;
      without_cursor_ = frontends::RenderScreen(video, options);
      options.text_cursor = true;
      with_cursor_ = video.text() ? frontends::RenderScreen(video, options) : without_cursor_;
    } else {
      // Nothing drawn yet: a dark screen, as a PC shows before the first mode set.
      without_cursor_.width = frontends::kPictureWidth;
      without_cursor_.height = frontends::kPictureHeight;
      without_cursor_.rgb.assign(
          static_cast<std::size_t>(frontends::kPictureWidth) * frontends::kPictureHeight * 3, 0);
      with_cursor_ = without_cursor_;
    }
    cache_content_ = content;
    cache_valid_ = true;
  }
  const frontends::Image& picture = cursor ? with_cursor_ : without_cursor_;

  Rect src{0, 0, picture.width, picture.height};
  if (!redraw_all_ && shown_.rgb.size() == picture.rgb.size()) {
    // Only the rows and columns that changed.
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    int y0 = picture.height, y1 = -1, x0 = picture.width, x1 = -1;
    for (int y = 0; y < picture.height; ++y) {
      const std::uint8_t* a = &picture.rgb[y * stride];
      const std::uint8_t* b = &shown_.rgb[y * stride];
      if (std::memcmp(a, b, stride) == 0) continue;
      y0 = std::min(y0, y);
      y1 = y;
      for (int x = 0; x < picture.width; ++x) {
        if (std::memcmp(a + x * 3, b + x * 3, 3) != 0) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
        }
      }
    }
    src = y1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }
  shown_content_ = content;
  shown_cursor_ = cursor;

  SDL_Rect dirty{};
  if (redraw_all_) {
    area_ = PictureRect(canvas_->w, canvas_->h, ScalingMode());
    SDL_FillRect(canvas_, nullptr, 0);
    ScaleRegion(picture, src, area_, static_cast<std::uint32_t*>(canvas_->pixels), canvas_->pitch);
    dirty = SDL_Rect{0, 0, canvas_->w, canvas_->h};
  } else if (src.w > 0) {
    const Rect d = ScaleRegion(picture, src, area_, static_cast<std::uint32_t*>(canvas_->pixels),
                               canvas_->pitch);
    dirty = SDL_Rect{d.x, d.y, d.w, d.h};
  }
  shown_ = picture;
  redraw_all_ = false;
  if (dirty.w <= 0 || dirty.h <= 0) return;
  SDL_Rect dst = dirty;
  SDL_BlitSurface(canvas_, &dirty, surface, &dst);
  SDL_UpdateWindowSurfaceRects(window_, &dirty, 1);
}

}  // namespace

std::unique_ptr<pc::FrontEnd> CreateWindowFrontEnd(pc::Machine& m,
                                                   const frontends::WindowOptions& options,
                                                   std::string& error) {
  auto frontend = std::make_unique<WindowFrontEnd>(m, options);
  if (!frontend->Open(error)) return nullptr;
  return frontend;
}

}  // namespace quillon::window
