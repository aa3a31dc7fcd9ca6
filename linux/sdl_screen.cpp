#include "linux/sdl_screen.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "base/saver_timing.h"
#include "linux/saver_files.h"

namespace saver {
namespace {

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::string DisplayFailure() {
  if (Set("DISPLAY")) {
    return std::string("cannot open the display '") + std::getenv("DISPLAY") +
           "': no X server answers there, or this user may not use it";
  }
  if (Set("WAYLAND_DISPLAY")) {
    return std::string("cannot open the Wayland display '") + std::getenv("WAYLAND_DISPLAY") + "'";
  }
  return "cannot open the display: DISPLAY is not set (the saver needs an X server or a "
         "Wayland compositor)";
}

SdlScreen::~SdlScreen() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlScreen::Open() {
  // A texture stretched over the window needs no GPU; the software renderer
  // draws it everywhere (SDL_RENDER_DRIVER in the environment still picks another).
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // Only the drivers of the display the session has: left to itself SDL tries
  // Wayland on an X display whose server is gone (its library then complains
  // about XDG_RUNTIME_DIR) and falls back to drawing where nobody sees it.
  if (!Set("SDL_VIDEODRIVER")) {
    const bool x = Set("DISPLAY");
    const bool wayland = Set("WAYLAND_DISPLAY");
    if (!x && !wayland) {
      Say(DisplayFailure());
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x ? (wayland ? "x11,wayland" : "x11") : "wayland");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Say(DisplayFailure());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver != nullptr ? driver : "";
  if (name == "offscreen" || name == "dummy" || name == "evdev") {
    Say("cannot open the display: SDL's video driver '" + name + "' shows nothing");
    return false;
  }
  // Full screen: the whole first display, also where no window manager
  // would make a window full-screen on request.
  SDL_Rect bounds{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480};
  if (fullScreen_) SDL_GetDisplayBounds(0, &bounds);
  const Uint32 flags = fullScreen_ ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow("Quorvane", bounds.x, bounds.y, bounds.w, bounds.h, flags);
  if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    Say(std::string("cannot open a window: ") + SDL_GetError());
    return false;
  }
  if (fullScreen_) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_RaiseWindow(window_);
  }
  return true;
}

void SdlScreen::NoteFirstPosition() {
  Pointer(firstX_, firstY_);
  hasFirst_ = true;
}

bool SdlScreen::Pump(int waitMs) {
  SDL_Event event;
  bool first = true;
  while (first ? SDL_WaitEventTimeout(&event, waitMs) : SDL_PollEvent(&event)) {
    first = false;
    switch (event.type) {
      case SDL_QUIT:
        return false;
      case SDL_KEYDOWN:
      case SDL_MOUSEBUTTONDOWN:
        if (fullScreen_) return false;
        break;
      case SDL_MOUSEMOTION:
        if (fullScreen_ && MovedTooFar()) return false;
        break;
      default:
        break;
    }
  }
  // The pointer's position is also asked for: a moved pointer does not
  // always reach a window as motion (a warp, a window without focus).
  return !(fullScreen_ && MovedTooFar());
}

void SdlScreen::Size(int& width, int& height) {
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  // The software renderer keeps a frame of the window's size: a window made
  // larger than any picture is brought back within the display (and within a
  // picture's size) before a frame of that size is made. A full screen is the
  // display's own size.
  if (fullScreen_ || FitPicture(width, height) == PictureSize{width, height}) return;
  SDL_Rect bounds{0, 0, width, height};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) bounds = {0, 0, width, height};
  const PictureSize fitted =
      FitPicture(std::min(width, std::max(bounds.w, 1)), std::min(height, std::max(bounds.h, 1)));
  if (!saidTooLarge_) {
    Say("the window (" + std::to_string(width) + "x" + std::to_string(height) +
        ") is larger than the saver draws; made it " + std::to_string(fitted.width) + "x" +
        std::to_string(fitted.height));
    saidTooLarge_ = true;
  }
  SDL_SetWindowSize(window_, fitted.width, fitted.height);
  width = fitted.width;
  height = fitted.height;
}

void SdlScreen::Show(Picture& picture) {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  // RGB888 is 0x00RRGGBB in a 32-bit word, the pipeline's pixel layout.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               std::max(1, picture.width()), std::max(1, picture.height()));
  WriteTexture([&](std::uint8_t* pixels, std::size_t pitch) { picture.CopyTo(pixels, pitch); });
}

void SdlScreen::Cycle(Picture& picture) {
  WriteTexture([&](std::uint8_t* pixels, std::size_t pitch) { picture.Cycle(pixels, pitch); });
}

void SdlScreen::ShowRate(const std::string& text) {
  // SDL draws no text: the rate goes in the window's title, where a window has one.
  Screen::ShowRate(text);
  SDL_SetWindowTitle(window_, ("Quorvane - " + text).c_str());
}

void SdlScreen::Present() {
  SDL_RenderClear(renderer_);
  // The whole window: a picture rendered smaller than it is stretched over it.
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

// The pointer on the screen: X's own answer where SDL runs on X (SDL's
// global state there follows raw input, which a warp does not make).
void SdlScreen::Pointer(int& x, int& y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &x, &y, &windowX,
                      &windowY, &mask)) {
      return;
    }
  }
  SDL_GetGlobalMouseState(&x, &y);
}

// The first position is the pointer's when the saver first hears of it.
bool SdlScreen::MovedTooFar() {
  int x = 0;
  int y = 0;
  Pointer(x, y);
  if (!hasFirst_) {
    firstX_ = x;
    firstY_ = y;
    hasFirst_ = true;
  }
  return MouseTravelledTooFar(static_cast<long long>(x) - firstX_,
                              static_cast<long long>(y) - firstY_);
}

}  // namespace saver
