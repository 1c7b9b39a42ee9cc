#include "frontends/window/window_frontend.hpp"

#include <SDL.h>
#include <malloc.h>
#include <signal.h>

#include "frontends/common/host_messages.hpp"
#include "frontends/common/presentation.hpp"
#include "frontends/window/desktop_identity.hpp"
#include "frontends/window/display.hpp"
#include "frontends/window/icon.hpp"
#include "frontends/window/sdl_keys.hpp"
#include "frontends/window/window.hpp"
#include "frontends/window/window_timing.hpp"
#include "frontends/window/x_watch.hpp"
#include "pc/exit_status.hpp"

namespace quillon::window {
namespace {

constexpr const char* kTitle = "Quillon";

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

void SetIcon(SDL_Window* window) {
  if (kIconWidth <= 0 || kIconHeight <= 0) return;  // a window without an icon
  // SDL only reads the pixels (it copies them for the window manager).
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(kIconRgba), kIconWidth,
                                         kIconHeight, 32, kIconWidth * 4, SDL_PIXELFORMAT_RGBA32);
  if (s == nullptr) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
  SetXIcons(window);  // and the other sizes, where X11 takes them
}

// The driver's mask bit of an SDL button; 0 for the others.
int ButtonMask(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

bool WindowFrontEnd::Open(std::string& error) {
  if (window_ != nullptr) return true;
  SetCommonHints();
  PrepareX();
  TakeDesktopIdentity();  // where no speaker came first
  if (!StartVideo(error)) return false;
  std::optional<Size> usable;
  SDL_Rect work{}, display{};
  const bool known =
      SDL_GetDisplayUsableBounds(0, &work) == 0 && SDL_GetDisplayBounds(0, &display) == 0;
  if (known) usable = Size{work.w, work.h};
  const int scale = OpeningScale(options_.scale, usable);
  if (options_.scale > scale && !options_.fullscreen)
    frontends::HostMessage("--scale=" + std::to_string(options_.scale) +
                           " does not fit the desktop (" + std::to_string(work.w) + " x " +
                           std::to_string(work.h) +
                           "); the window opens at --scale=" + std::to_string(scale));
  const int w = 640 * scale, h = 480 * scale;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (known) {
    // The title bar on the screen where the window is larger than the
    // usable area would keep it.
    x = OpeningPlace(w, work.x, work.w, display.x, display.w).value_or(x);
    y = OpeningPlace(h, work.y, work.h, display.y, display.h).value_or(y);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(kTitle, x, y, w, h, flags);
  if (window_ == nullptr) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SetIcon(window_);
  WatchX(window_);
  bare_full_ = false;
  if (options_.fullscreen && !WindowManagerRuns(window_)) {
    // Nobody to give the window the whole screen: it takes it itself, and
    // goes back to the window it would have opened as.
    SDL_SetWindowFullscreen(window_, 0);
    SetFullScreen(true);
    windowed_ = Rect{x == SDL_WINDOWPOS_CENTERED ? display.x + (display.w - w) / 2 : x,
                     y == SDL_WINDOWPOS_CENTERED ? display.y + (display.h - h) / 2 : y, w, h};
  }
  SDL_SetWindowMinimumSize(window_, 320, 240);
  SDL_StartTextInput();
  redraw_all_ = true;
  desktop_pointer_ = -1;
  Present();
  return true;
}

void WindowFrontEnd::Close() {
  if (window_ == nullptr) return;
  if (XWindowGone()) {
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
  surface_ = nullptr;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  UnwatchX();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last user of SDL also lets go of what SDL keeps beside the
  // subsystems (its D-Bus connection).
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

void WindowFrontEnd::Release() {
  if (window_ != nullptr) SDL_ShowCursor(SDL_ENABLE);
  desktop_pointer_ = SDL_ENABLE;
}

Size WindowFrontEnd::SizeInPoints() const {
  Size s;
  SDL_GetWindowSize(window_, &s.w, &s.h);
  return s;
}

Size WindowFrontEnd::SizeInPixels() const {
  Size s;
  SDL_GetWindowSizeInPixels(window_, &s.w, &s.h);
  return s;
}

void WindowFrontEnd::Pump(pc::Machine&) {
  if (const int sig = signals_.Take().terminate; sig != 0)
    throw pc::BreakRequest{pc::exit_status::Signal(sig)};
  if (window_ == nullptr) return;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) HandleEvent(e);
  if (XWindowGone()) {
    frontends::HostMessage("the window was destroyed from outside");
    throw pc::BreakRequest{pc::exit_status::kDisplayLost};
  }
  if (notice_until_ != 0 && m_.clock().Now() >= notice_until_) EndNotice();
  Present();
  FollowFocusTitle();
  FollowPlacement();
}

void WindowFrontEnd::ShowNotice(const std::string& text) {
  if (window_ == nullptr) return;
  SDL_SetWindowTitle(window_, (std::string(kTitle) + " - " + text).c_str());
  notice_until_ = NoticeEnd(m_.clock().Now());
}

void WindowFrontEnd::EndNotice() {
  notice_until_ = 0;
  focus_title_.clear();
  SDL_SetWindowTitle(window_, kTitle);
  FollowFocusTitle();
}

void WindowFrontEnd::FollowFocusTitle() {
  // For tools that read window titles: the focus row's text, as shown.
  if (!options_.accessible || notice_until_ != 0) return;
  const pc::Video& v = m_.video;
  const FocusSeen seen{v.generation(), v.focus_row(), v.focus_col()};
  if (!focus_title_.empty() && seen == focus_seen_) return;
  focus_seen_ = seen;
  const std::string row = frontends::FocusRowText(m_.video);
  const std::string title = row.empty() ? kTitle : std::string(kTitle) + " - " + row;
  if (title == focus_title_) return;
  focus_title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

void WindowFrontEnd::ToggleFullScreen() {
  SetFullScreen(!bare_full_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0);
}

void WindowFrontEnd::SetFullScreen(bool full) {
  redraw_all_ = true;
  if (bare_full_ && !full) {
    // Back to the window it was.
    bare_full_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    return;
  }
  if (full && !WindowManagerRuns(window_)) {
    // No window manager to ask for the whole screen (a kiosk started by
    // xinit): the window itself takes the display's bounds, borderless.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &bounds) != 0) return;
    if (!bare_full_) {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    }
    bare_full_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    return;
  }
  SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
  const Point pixel = PixelOfDriver(Point{m_.mouse.x(), m_.mouse.y()}, area_);
  const std::optional<Point> points = PixelsToPoints(pixel, SizeInPoints(), SizeInPixels());
  if (!points) return;
  pointer_points_ = *points;
  SDL_WarpMouseInWindow(window_, points->x, points->y);
  pointer_ = pixel;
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
    const pc::Nanos wake =
        WakeAt(now, deadline, m.video.text() && !options_.accessible, notice_until_);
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
      if (IsOwnDestroyNotify(e)) NoteXWindowGone();
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e);
      break;
    case SDL_KEYDOWN:
      HandleKey(e);
      break;
    case SDL_TEXTINPUT:
      if (swallow_text_) break;
      for (const char c : TranslateText(e.text.text)) m_.keyboard.PushChar(c);
      ++input_count_;
      break;
    case SDL_MOUSEMOTION:
      focus_click_.OtherInput();
      PointerTo(Point{e.motion.x, e.motion.y});
      pointer_inside_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      HandleButton(e);
      break;
    default:
      break;
  }
}

void WindowFrontEnd::HandleWindowEvent(const SDL_Event& e) {
  switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      throw pc::BreakRequest{0};
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // The picture's new place, at once: the pointer now lies over
      // another part of it, and pointer events that follow are read
      // against it. Where the pointer is now (the window may have moved
      // under it, and no motion comes until it moves): the driver's cursor
      // goes to the cell under it, or stays on its cell while the pointer
      // is off the window, and is drawn there in this redraw.
      const Size pixels = SizeInPixels();
      area_ = PictureRect(pixels.w, pixels.h, ScalingMode());
      trim_ = true;
      if (const std::optional<Point> now = PointerInWindow()) {
        PointerTo(*now);
        pointer_inside_ = true;
      } else {
        pointer_inside_ = false;
      }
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
      focus_click_.FocusGained(e.window.timestamp);
      break;
    default:
      break;
  }
}

void WindowFrontEnd::HandleKey(const SDL_Event& e) {
  focus_click_.OtherInput();
  const SDL_Keysym& k = e.key.keysym;
  swallow_text_ = false;
  switch (HostKeyOf(k)) {
    case HostKey::kFullScreen:
      ToggleFullScreen();
      swallow_text_ = true;
      return;
    case HostKey::kBreak:
      throw pc::BreakRequest{pc::exit_status::Signal(SIGINT)};
    case HostKey::kNone:
      break;
  }
  const KeyDown down = TranslateKeyDown(k);
  swallow_text_ = down.swallow_text;
  if (down.key) {
    m_.keyboard.Push(*down.key);
    ++input_count_;
  }
}

void WindowFrontEnd::HandleButton(const SDL_Event& e) {
  PointerTo(Point{e.button.x, e.button.y});
  const int mask = ButtonMask(e.button.button);
  if (mask == 0) return;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    if (!focus_click_.Press(mask, e.button.timestamp)) return;
    m_.mouse.Press(mask);
  } else {
    if (!focus_click_.Release(mask)) return;
    m_.mouse.Release(mask);
  }
  ++input_count_;
}

void WindowFrontEnd::PointerTo(Point points) {
  pointer_points_ = points;
  pointer_ = PointsToPixels(points, SizeInPoints(), SizeInPixels());
  if (const std::optional<Point> driver = DriverPositionAt(pointer_, area_))
    m_.mouse.MoveTo(driver->x, driver->y);
}

std::optional<Point> WindowFrontEnd::PointerInWindow() const {
  Point global, origin;
  SDL_GetGlobalMouseState(&global.x, &global.y);
  SDL_GetWindowPosition(window_, &origin.x, &origin.y);
  const Point p{global.x - origin.x, global.y - origin.y};
  const Size points = SizeInPoints();
  if (p.x < 0 || p.y < 0 || p.x >= points.w || p.y >= points.h) return std::nullopt;
  return p;
}

void WindowFrontEnd::UpdateDesktopPointer() {
  const bool hide = HidesDesktopPointer(m_.mouse.cursor_shown(), pointer_inside_, area_, pointer_);
  const int want = hide ? SDL_DISABLE : SDL_ENABLE;
  if (want != desktop_pointer_) {
    SDL_ShowCursor(want);
    desktop_pointer_ = want;
  }
}

void WindowFrontEnd::Present() {
  if (window_ == nullptr) return;
  UpdateDesktopPointer();
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    // A video driver without a framebuffer of its own (Wayland): let SDL
    // put the pixels through a texture after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
  }
  // The picture goes straight into the window's pixels where they are
  // 32-bit XRGB, as on X11; into a canvas of that format otherwise, copied
  // over. Only the buffers of the current size are kept.
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888;
  if (direct && canvas_ != nullptr) {
    SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
  }
  if (!direct && (canvas_ == nullptr || canvas_->w != surface->w || canvas_->h != surface->h)) {
    if (canvas_ != nullptr) SDL_FreeSurface(canvas_);
    canvas_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (canvas_ == nullptr) return;
    redraw_all_ = true;
  }
  // A new window surface (SDL makes one at each size) holds nothing yet.
  if (surface != surface_ || surface->w != surface_size_.w || surface->h != surface_size_.h) {
    surface_ = surface;
    surface_size_ = Size{surface->w, surface->h};
    redraw_all_ = true;
  }
  SDL_Surface* target = direct ? surface : canvas_;
  const frontends::Image& picture = picture_.Update(m_.video, m_.mouse, m_.clock().Now(), damage_);
  if (!redraw_all_ && damage_.empty()) return;

  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  auto* pixels = static_cast<std::uint32_t*>(target->pixels);
  SDL_Rect dirty[frontends::kScreenRows];
  int count = 0;
  if (redraw_all_) {
    area_ = PictureRect(target->w, target->h, ScalingMode());
    SDL_FillRect(target, nullptr, 0);
    ScaleRegion(picture, Rect{0, 0, picture.width, picture.height}, area_, pixels, target->pitch);
    dirty[count++] = SDL_Rect{0, 0, target->w, target->h};
  } else {
    for (const Rect& r : damage_) {
      const Rect d = ScaleRegion(picture, r, area_, pixels, target->pitch);
      if (d.w > 0 && d.h > 0) dirty[count++] = SDL_Rect{d.x, d.y, d.w, d.h};
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  redraw_all_ = false;
  if (count == 0) return;
  if (!direct) {
    for (int i = 0; i < count; ++i) {
      SDL_Rect dst = dirty[i];
      SDL_BlitSurface(canvas_, &dirty[i], surface, &dst);
    }
  }
  SDL_UpdateWindowSurfaceRects(window_, dirty, count);
  // What the last, larger size left behind goes back to the system.
  if (trim_) {
    trim_ = false;
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
  }
}

std::unique_ptr<pc::FrontEnd> CreateWindowFrontEnd(pc::Machine& m,
                                                   const frontends::WindowOptions& options,
                                                   std::string& error) {
  auto frontend = std::make_unique<WindowFrontEnd>(m, options);
  if (!frontend->Open(error)) return nullptr;
  return frontend;
}

}  // namespace quillon::window
