// quorvane-saver: the fractal on Linux, in a window of its own (SDL2) or in
// XScreenSaver's window (Xlib), with the music through FluidSynth.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/saver_timing.h"
#include "linux/saver_files.h"
#include "linux/saver_options.h"
#include "music/performance.h"
#include "music/synthesis.h"
#include "music/wav_writer.h"
#include "render/image_pipeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest the loop sleeps, so that a signal or the end of a timed run is
// seen at once.
constexpr int kPollMs = 20;
// Mouse travel (|dx| + |dy|) from the first position beyond which the saver ends.
constexpr int kMouseTravel = 4;
// The sound card's block: about 23 ms of latency.
constexpr int kAudioFrames = 1024;

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

void Say(const std::string& line) { std::fprintf(stderr, "quorvane-saver: %s\n", line.c_str()); }

// A timer's interval as the Windows saver's timers have it: 10 ms at least.
std::uint64_t TimerInterval(int ms) {
  return std::clamp<std::uint64_t>(static_cast<unsigned>(ms), 10, 0x7FFFFFFF);
}

// ---- The picture --------------------------------------------------------

// The view's images at one size. The index image's row 0 is imMin, the bottom
// of the screen; a surface's row 0 is its top.
class Picture {
 public:
  // Its renders split over the processors this process may use, and a signal
  // to end stops the one under way within a band of rows.
  Picture(const SaverSettings& settings, const Palette& palette)
      : settings_(settings), palette_(palette) {
    SetRenderThreads(scratch_, DefaultRenderThreads());
    scratch_.stop = &stopRequested;
  }

  void Render(int width, int height) {
    width_ = width;
    height_ = height;
    const std::size_t count = PixelCount(width, height);
    indices_.assign(count, 0);
    pixels_.assign(count, 0);
    const FractalView view{settings_.viewWindow, settings_.juliaConstant, settings_.cycleOffset,
                           settings_.coloringAlgorithm};
    RenderPicture(view, palette_, RenderMode::plain,
                  RenderTarget{width, height, indices_.data(), pixels_.data(), nullptr}, scratch_);
  }

  // The pixels as they stand into surface, top row first.
  void CopyTo(std::uint8_t* surface, std::size_t pitch) const {
    for (int row = 0; row < height_; ++row) {
      std::memcpy(surface + static_cast<std::size_t>(height_ - 1 - row) * pitch,
                  pixels_.data() + static_cast<std::size_t>(row) * width_,
                  static_cast<std::size_t>(width_) * 4);
    }
  }

  // One cycling step, written into surface in the same pass (top row first).
  void Cycle(std::uint8_t* surface, std::size_t pitch) {
    const std::int32_t delta = settings_.cycleForward ? 1 : -1;
    for (int row = 0; row < height_; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * width_;
      auto* target = reinterpret_cast<std::uint32_t*>(
          surface + static_cast<std::size_t>(height_ - 1 - row) * pitch);
      CyclePixels(indices_.data() + at, pixels_.data() + at, static_cast<std::size_t>(width_),
                  delta, palette_, target);
    }
  }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  const SaverSettings& settings_;
  const Palette& palette_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint32_t> pixels_;
  RenderScratch scratch_;
};

// ---- Where the picture goes -----------------------------------------------

class Screen {
 public:
  virtual ~Screen() = default;
  // Handles input and window events; false when the saver should end.
  virtual bool Pump(int waitMs) = 0;
  // The drawable size now.
  virtual void Size(int& width, int& height) = 0;
  // The picture as rendered, then one cycling step shown.
  virtual void Show(Picture& picture) = 0;
  virtual void Cycle(Picture& picture) = 0;
};

// A window of SDL's: full screen (ends on input) or a resizable one.
class SdlScreen : public Screen {
 public:
  explicit SdlScreen(bool fullScreen) : fullScreen_(fullScreen) {}
  ~SdlScreen() override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open() {
    // A texture shown 1:1 needs no GPU; the software renderer draws it exactly
    // everywhere (SDL_RENDER_DRIVER in the environment still picks another).
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      Say(std::string("cannot open the display: ") + SDL_GetError());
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

  // The pointer where the saver started: travel counts from here.
  void NoteFirstPosition() {
    Pointer(firstX_, firstY_);
    hasFirst_ = true;
  }

  bool Pump(int waitMs) override {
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

  void Size(int& width, int& height) override {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  }

  void Show(Picture& picture) override {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // RGB888 is 0x00RRGGBB in a 32-bit word, the pipeline's pixel layout.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 std::max(1, picture.width()), std::max(1, picture.height()));
    void* pixels = nullptr;
    int pitch = 0;
    if (texture_ == nullptr || SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    picture.CopyTo(static_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(pitch));
    SDL_UnlockTexture(texture_);
    Present();
  }

  void Cycle(Picture& picture) override {
    void* pixels = nullptr;
    int pitch = 0;
    if (texture_ == nullptr || SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    picture.Cycle(static_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(pitch));
    SDL_UnlockTexture(texture_);
    Present();
  }

 private:
  void Present() {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  // The pointer on the screen: X's own answer where SDL runs on X (SDL's
  // global state there follows raw input, which a warp does not make).
  void Pointer(int& x, int& y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      Window root = 0;
      Window child = 0;
      int windowX = 0;
      int windowY = 0;
      unsigned mask = 0;
      if (XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &x, &y,
                        &windowX, &windowY, &mask)) {
        return;
      }
    }
    SDL_GetGlobalMouseState(&x, &y);
  }

  // The first position is the pointer's when the saver first hears of it.
  bool MovedTooFar() {
    int x = 0;
    int y = 0;
    Pointer(x, y);
    if (!hasFirst_) {
      firstX_ = x;
      firstY_ = y;
      hasFirst_ = true;
    }
    return std::abs(x - firstX_) + std::abs(y - firstY_) > kMouseTravel;
  }

  bool fullScreen_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool hasFirst_ = false;
  int firstX_ = 0;
  int firstY_ = 0;
};

// XScreenSaver's window (or the root): drawn with Xlib, through shared
// memory where the server offers it; input stays XScreenSaver's.
std::atomic<bool> windowGone{false};

int NoteXError(Display*, XErrorEvent* error) {
  // The window XScreenSaver gave us went away: the run is over.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) windowGone = true;
  return 0;
}

class X11Screen : public Screen {
 public:
  ~X11Screen() override {
    ReleaseImage();
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  bool Open(const saver::SaverOptions& options) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
      Say("cannot open the X display");
      return false;
    }
    XSetErrorHandler(NoteXError);
    window_ =
        options.windowId ? static_cast<Window>(*options.windowId) : DefaultRootWindow(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes) || windowGone) {
      Say("no X window " + std::to_string(window_));
      return false;
    }
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    if (depth_ < 24 || visual_->red_mask != 0xFF0000 || visual_->green_mask != 0xFF00 ||
        visual_->blue_mask != 0xFF) {
      Say("the window's visual is not 24-bit RGB; cannot draw into it");
      return false;
    }
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    useShm_ = XShmQueryExtension(display_) != 0;
    return true;
  }

  bool Pump(int waitMs) override {
    // Input is XScreenSaver's; only the window's own fate matters here.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    return !windowGone;
  }

  void Size(int& width, int& height) override {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) && !windowGone) {
      width = attributes.width;
      height = attributes.height;
    }
  }

  void Show(Picture& picture) override {
    ReleaseImage();
    MakeImage(std::max(1, picture.width()), std::max(1, picture.height()));
    if (image_ == nullptr) return;
    picture.CopyTo(reinterpret_cast<std::uint8_t*>(image_->data),
                   static_cast<std::size_t>(image_->bytes_per_line));
    Put();
  }

  void Cycle(Picture& picture) override {
    if (image_ == nullptr) return;
    picture.Cycle(reinterpret_cast<std::uint8_t*>(image_->data),
                  static_cast<std::size_t>(image_->bytes_per_line));
    Put();
  }

 private:
  void MakeImage(int width, int height) {
    if (useShm_) {
      image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                               &shm_, static_cast<unsigned>(width), static_cast<unsigned>(height));
      if (image_ != nullptr) {
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                            IPC_CREAT | 0600);
        shm_.shmaddr = image_->data =
            shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0)) : nullptr;
        shm_.readOnly = False;
        if (image_->data != nullptr && image_->data != reinterpret_cast<char*>(-1) &&
            XShmAttach(display_, &shm_)) {
          XSync(display_, False);
          // Marked for removal now: it goes when both sides have detached.
          shmctl(shm_.shmid, IPC_RMID, nullptr);
          attached_ = true;
          return;
        }
        // No shared memory after all (a remote server): plain images from here on.
        if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (image_->data != nullptr && image_->data != reinterpret_cast<char*>(-1)) {
          shmdt(image_->data);
        }
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        useShm_ = false;
      }
    }
    plain_.assign(static_cast<std::size_t>(width) * height, 0);
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                          reinterpret_cast<char*>(plain_.data()), static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 32, width * 4);
  }

  void ReleaseImage() {
    if (image_ == nullptr) return;
    if (attached_) {
      XShmDetach(display_, &shm_);
      XSync(display_, False);
      shmdt(shm_.shmaddr);
      attached_ = false;
    }
    image_->data = nullptr;  // ours, not Xlib's to free
    XDestroyImage(image_);
    image_ = nullptr;
  }

  void Put() {
    if (attached_) {
      XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                   static_cast<unsigned>(image_->height), False);
    } else {
      XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                static_cast<unsigned>(image_->height));
    }
    // The next step writes into the same memory: the server must be done with it.
    XSync(display_, False);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  bool useShm_ = false;
  bool attached_ = false;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  std::vector<std::uint32_t> plain_;
};

// ---- The music ------------------------------------------------------------

// The music, playing on the sound card or written to a WAV file as the run goes.
class Music {
 public:
  ~Music() { Close(); }

  void Start(const SaverSettings& settings, const saver::SaverOptions& options) {
    if (settings.mute) {
      if (options.audioFile) Say("muted (-mute): no audio file is written");
      return;
    }
    const std::string soundfont = options.soundfont ? *options.soundfont : kDefaultSoundfont;
    std::string error;
    synthesizer_ = Synthesizer::Open(soundfont, error);
    if (!synthesizer_) {
      Say(error + "; the music stays silent (--soundfont FILE picks another)");
      return;
    }
    const std::uint64_t tempo = TimerInterval(settings.masterTempo);
    // Ticks without end: as many as the frame arithmetic holds.
    const std::uint64_t ticks = UINT64_MAX / kSynthesisRate / tempo;
    performance_ =
        std::make_unique<MusicPerformance>(*synthesizer_, settings.instrument, settings.viewWindow,
                                           settings.juliaConstant, tempo, ticks);
    if (options.audioFile) {
      file_ = std::fopen(options.audioFile->c_str(), "wb");
      if (file_ == nullptr) {
        Say("cannot write '" + *options.audioFile + "': " + std::strerror(errno));
        performance_.reset();
        return;
      }
      path_ = *options.audioFile;
      writer_ = std::make_unique<WavWriter>(file_, kSynthesisRate);
      return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Say(std::string("no audio device (") + SDL_GetError() + "); the music stays silent");
      performance_.reset();
      return;
    }
    audioInitialised_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = kSynthesisRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kSynthesisChannels;
    wanted.samples = kAudioFrames;
    wanted.callback = [](void* self, Uint8* stream, int bytes) {
      static_cast<Music*>(self)->performance_->Render(reinterpret_cast<std::int16_t*>(stream),
                                                      bytes / kWavFrameBytes);
    };
    wanted.userdata = this;
    SDL_AudioSpec got{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (device_ == 0) {
      Say(std::string("no audio device (") + SDL_GetError() + "); the music stays silent");
      performance_.reset();
      return;
    }
    SDL_PauseAudioDevice(device_, 0);
  }

  // For a file: the music up to the time elapsed.
  void WriteUntil(std::uint64_t frame) {
    if (!writer_ || failed_) return;
    std::int16_t block[2 * kAudioFrames];
    while (performance_->FramesDone() < frame) {
      const int count = static_cast<int>(
          std::min<std::uint64_t>(kAudioFrames, frame - performance_->FramesDone()));
      performance_->Render(block, count);
      if (!writer_->Write(block, count)) {
        Say("cannot write '" + path_ + "'");
        failed_ = true;
        return;
      }
    }
  }

  // Silences every note, closes the audio and finishes the file.
  void Close() {
    if (synthesizer_) synthesizer_->ReleaseAll();
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
    }
    if (audioInitialised_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audioInitialised_ = false;
    }
    if (writer_) {
      if (!failed_ && !writer_->Finish()) Say("cannot write '" + path_ + "'");
      writer_.reset();
    }
    if (file_ != nullptr) {
      if (std::fclose(file_) != 0 && !failed_) Say("cannot write '" + path_ + "'");
      file_ = nullptr;
    }
    performance_.reset();
    synthesizer_.reset();  // all sounds off
  }

 private:
  std::unique_ptr<Synthesizer> synthesizer_;
  std::unique_ptr<MusicPerformance> performance_;
  SDL_AudioDeviceID device_ = 0;
  bool audioInitialised_ = false;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::unique_ptr<WavWriter> writer_;
  bool failed_ = false;
};

int Run(const saver::SaverOptions& options) {
  std::vector<std::string> lines;
  SaverSettings settings = saver::LoadSettings(options.ini, lines);
  saver::ApplyOverrides(options, settings, lines);
  const Palette palette =
      saver::LoadPalette(saver::PaletteFilePath(options.palettes), settings.paletteIndex, lines);
  for (const std::string& line : lines) Say(line);

  std::unique_ptr<Screen> screen;
  if (options.surface == saver::Surface::foreignWindow) {
    auto x11 = std::make_unique<X11Screen>();
    if (!x11->Open(options)) return 1;
    screen = std::move(x11);
  } else {
    auto sdl = std::make_unique<SdlScreen>(options.surface == saver::Surface::fullScreen);
    if (!sdl->Open()) return 1;
    sdl->NoteFirstPosition();
    screen = std::move(sdl);
  }

  Picture picture(settings, palette);
  Music music;
  const Clock::time_point start = Clock::now();
  music.Start(settings, options);

  const auto cycleInterval = std::chrono::milliseconds(CycleInterval(settings.redrawSpeed));
  Clock::time_point nextCycle = start + cycleInterval;
  const std::optional<Clock::time_point> end =
      options.seconds ? std::optional(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(*options.seconds)))
                      : std::nullopt;
  bool ended = false;
  while (!stopRequested) {
    int width = picture.width();
    int height = picture.height();
    screen->Size(width, height);
    if (width != picture.width() || height != picture.height()) {
      picture.Render(width, height);
      screen->Show(picture);
    }
    const Clock::time_point now = Clock::now();
    if (now >= nextCycle) {
      screen->Cycle(picture);
      nextCycle += cycleInterval;
      // Fallen far behind (a slow render): start the count afresh.
      if (nextCycle < now) nextCycle = now + cycleInterval;
    }
    const std::uint64_t elapsedMs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
    if (end && now >= *end) {
      ended = true;
      break;
    }
    music.WriteUntil(FrameAtMs(elapsedMs));
    const auto untilCycle =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextCycle - Clock::now()).count();
    const int wait = static_cast<int>(std::clamp<long long>(untilCycle, 1, kPollMs));
    if (!screen->Pump(wait)) break;
  }
  // A timed run's file holds exactly the time asked for.
  if (ended)
    music.WriteUntil(static_cast<std::uint64_t>(std::llround(*options.seconds * kSynthesisRate)));
  music.Close();
  return 0;
}

}  // namespace

// SDL opens D-Bus, which keeps its connection's memory for the life of the
// process, and X extension libraries that it unloads at exit with a little of
// their bookkeeping left (the report then names the module loaded nearest to
// where they were, the sanitizer's own); the leak checker of the sanitized
// builds is told that these are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libubsan.so\n";
}
// Quietly: the saver's stderr is its messages, one line each.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> errors;
  const saver::SaverOptions options =
      saver::ParseOptions(arguments, std::getenv("XSCREENSAVER_WINDOW"), errors);
  if (options.help) {
    std::fputs(saver::HelpText().c_str(), stdout);
    return 0;
  }
  for (const std::string& error : errors) Say(error);

  // Our handlers, not SDL's: a signal ends the run through the same path as input.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  if (SDL_Init(0) != 0) {
    Say(std::string("cannot start SDL: ") + SDL_GetError());
    return 1;
  }
  const int code = Run(options);
  SDL_Quit();
  return code;
}
