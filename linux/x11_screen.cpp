#include "linux/x11_screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "linux/saver_files.h"

namespace saver {
namespace {

// The most bytes of one converted band sent to the server at a time.
constexpr std::size_t kBandBytes = 4 << 20;

std::atomic<bool> windowGone{false};
std::atomic<int> lastError{0};

int NoteXError(Display*, XErrorEvent* error) {
  // The window XScreenSaver gave us went away: the run is over.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) windowGone = true;
  lastError = error->error_code;
  return 0;
}

// The 8 bits of one colour channel placed under mask, rounded to its width.
std::array<std::uint32_t, 256> Channel(unsigned long mask) {
  std::array<std::uint32_t, 256> table{};
  if (mask == 0) return table;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;
  for (unsigned value = 0; value < 256; ++value) {
    table[value] = static_cast<std::uint32_t>(((value * top + 127) / 255) << shift);
  }
  return table;
}

}  // namespace

X11Screen::~X11Screen() {
  ReleaseImage();
  if (gc_ != nullptr) XFreeGC(display_, gc_);
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool X11Screen::Open(const SaverOptions& options) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    Say(DisplayFailure());
    return false;
  }
  XSetErrorHandler(NoteXError);
  window_ = options.windowId ? static_cast<Window>(*options.windowId) : DefaultRootWindow(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window_, &attributes) || windowGone) {
    Say("no X window " + std::to_string(window_));
    return false;
  }
  visual_ = attributes.visual;
  depth_ = attributes.depth;
  width_ = attributes.width;
  height_ = attributes.height;
  if (visual_->c_class != TrueColor && visual_->c_class != DirectColor) {
    Say("the window's visual has no RGB pixels (" + std::to_string(depth_) +
        "-bit, palette-based); cannot draw into it");
    return false;
  }
  red_ = Channel(visual_->red_mask);
  green_ = Channel(visual_->green_mask);
  blue_ = Channel(visual_->blue_mask);
  int formats = 0;
  int bitsPerPixel = 0;
  if (XPixmapFormatValues* list = XListPixmapFormats(display_, &formats)) {
    for (int i = 0; i < formats; ++i) {
      if (list[i].depth == depth_) bitsPerPixel = list[i].bits_per_pixel;
    }
    XFree(list);
  }
  rgb24_ = depth_ == 24 && bitsPerPixel == 32 && visual_->red_mask == 0xFF0000 &&
           visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF;
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  useShm_ = XShmQueryExtension(display_) != 0;
  return true;
}

bool X11Screen::Pump(int waitMs) {
  // Input is XScreenSaver's; only the window's own fate matters here.
  std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  return !windowGone;
}

void X11Screen::Size(int& width, int& height) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window_, &attributes) && !windowGone) {
    width_ = attributes.width;
    height_ = attributes.height;
  }
  width = width_;
  height = height_;
}

bool X11Screen::Direct(const Picture& picture) const {
  return rgb24_ && picture.width() == width_ && picture.height() == height_;
}

void X11Screen::Show(Picture& picture) {
  ReleaseImage();
  if (!Direct(picture)) {
    PutConverted(picture);
    return;
  }
  MakeImage(std::max(1, picture.width()), std::max(1, picture.height()));
  if (image_ == nullptr) return;
  picture.CopyTo(reinterpret_cast<std::uint8_t*>(image_->data),
                 static_cast<std::size_t>(image_->bytes_per_line));
  Put();
}

void X11Screen::Cycle(Picture& picture) {
  if (image_ == nullptr) {
    picture.Cycle(nullptr, 0);
    PutConverted(picture);
    return;
  }
  picture.Cycle(reinterpret_cast<std::uint8_t*>(image_->data),
                static_cast<std::size_t>(image_->bytes_per_line));
  Put();
}

void X11Screen::MakeImage(int width, int height) {
  if (useShm_) {
    image_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                             &shm_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ != nullptr) {
      shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                          IPC_CREAT | 0600);
      shm_.shmaddr = image_->data =
          shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0)) : nullptr;
      shm_.readOnly = False;
      const bool mapped = image_->data != nullptr && image_->data != reinterpret_cast<char*>(-1);
      if (mapped) {
        lastError = 0;
        // A server on another machine refuses the segment (BadAccess), and
        // says so only once the request has been seen.
        const bool sent = XShmAttach(display_, &shm_);
        XSync(display_, False);
        if (sent && lastError == 0) {
          // Marked for removal now: it goes when both sides have detached.
          shmctl(shm_.shmid, IPC_RMID, nullptr);
          attached_ = true;
          return;
        }
      }
      // No shared memory after all: plain images from here on.
      if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);
      if (mapped) shmdt(image_->data);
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
  // The pixels in this machine's order: Xlib reorders them for a server that
  // keeps the other (a shared image is only ever this machine's).
  if (image_ != nullptr) {
    image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  }
}

void X11Screen::ReleaseImage() {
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

void X11Screen::Put() {
  if (attached_) {
    XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                 static_cast<unsigned>(image_->height), False);
  } else {
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
              static_cast<unsigned>(image_->height));
  }
  DrawRate();
  // The next step writes into the same memory: the server must be done with it.
  XSync(display_, False);
}

// The picture stretched over the window in the visual's pixels, a band of
// rows at a time, and only where the window is on the screen: a window far
// larger than the screen costs no more than the screen.
void X11Screen::PutConverted(const Picture& picture) {
  if (picture.width() <= 0 || picture.height() <= 0 || width_ <= 0 || height_ <= 0) return;
  int left = 0;
  int top = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(display_);
  XWindowAttributes rootAttributes;
  int x0 = 0;
  int y0 = 0;
  int x1 = width_;
  int y1 = height_;
  if (XTranslateCoordinates(display_, window_, root, 0, 0, &left, &top, &child) &&
      XGetWindowAttributes(display_, root, &rootAttributes)) {
    x0 = std::clamp(-left, 0, width_);
    y0 = std::clamp(-top, 0, height_);
    x1 = std::clamp(rootAttributes.width - left, x0, width_);
    y1 = std::clamp(rootAttributes.height - top, y0, height_);
  }
  const int columns = x1 - x0;
  if (columns <= 0 || y1 <= y0) return;
  XImage* band = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(columns), 1, 32, 0);
  if (band == nullptr) return;
  // The pixels in this machine's order: Xlib reorders them for the server.
  band->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  const int bits = band->bits_per_pixel;
  const std::size_t pitch = static_cast<std::size_t>(band->bytes_per_line);
  const int rows = static_cast<int>(std::clamp<std::size_t>(kBandBytes / pitch, 1, y1 - y0));
  band_.assign(pitch * rows, 0);
  band->data = reinterpret_cast<char*>(band_.data());
  std::vector<int> source(static_cast<std::size_t>(columns));
  for (int x = x0; x < x1; ++x) {
    source[x - x0] = static_cast<int>(static_cast<std::int64_t>(x) * picture.width() / width_);
  }
  for (int y = y0; y < y1; y += rows) {
    const int count = std::min(rows, y1 - y);
    band->height = count;
    for (int row = 0; row < count; ++row) {
      const std::uint32_t* from = picture.Row(
          static_cast<int>(static_cast<std::int64_t>(y + row) * picture.height() / height_));
      std::uint8_t* to = band_.data() + pitch * row;
      for (int x = 0; x < columns; ++x) {
        const std::uint32_t p = from[source[x]];
        const std::uint32_t pixel =
            red_[(p >> 16) & 0xFF] | green_[(p >> 8) & 0xFF] | blue_[p & 0xFF];
        if (bits == 32) {
          std::memcpy(to + 4 * static_cast<std::size_t>(x), &pixel, 4);
        } else if (bits == 16) {
          const auto narrow = static_cast<std::uint16_t>(pixel);
          std::memcpy(to + 2 * static_cast<std::size_t>(x), &narrow, 2);
        } else {
          XPutPixel(band, x, row, pixel);
        }
      }
    }
    XPutImage(display_, window_, gc_, band, 0, 0, x0, y, static_cast<unsigned>(columns),
              static_cast<unsigned>(count));
  }
  band->data = nullptr;  // ours, not Xlib's to free
  XDestroyImage(band);
  DrawRate();
  XSync(display_, False);
}

// The frame rate in the lower left corner, as XScreenSaver's hacks show it.
void X11Screen::DrawRate() {
  if (rate_.empty()) return;
  XSetForeground(display_, gc_, red_[255] | green_[255] | blue_[255]);
  XSetBackground(display_, gc_, 0);
  XDrawImageString(display_, window_, gc_, 10, std::max(12, height_ - 10), rate_.c_str(),
                   static_cast<int>(rate_.size()));
}

}  // namespace saver
