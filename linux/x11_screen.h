// XScreenSaver's window (or the root), drawn with Xlib. A picture of the
// window's size in a 24-bit RGB visual goes straight into the image the
// server shows, through shared memory where the server can reach ours; any
// other visual (16-bit, 30-bit), or a picture rendered smaller than a huge
// window, is converted and scaled band by band, over the part of the window
// that is on the screen. Input stays XScreenSaver's.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <array>
#include <cstdint>
#include <vector>

#include "linux/saver_options.h"
#include "linux/screen.h"

namespace saver {

class X11Screen : public Screen {
 public:
  ~X11Screen() override;

  // False, with a line said, when the display, the window or its visual cannot be used.
  bool Open(const SaverOptions& options);

  bool Pump(int waitMs) override;
  void Size(int& width, int& height) override;
  void Show(Picture& picture) override;
  void Cycle(Picture& picture) override;

 private:
  bool Direct(const Picture& picture) const;
  void MakeImage(int width, int height);
  void ReleaseImage();
  void Put();
  void PutConverted(const Picture& picture);
  void DrawRate();

  Display* display_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  int width_ = 0;  // the window's size when last asked
  int height_ = 0;
  bool rgb24_ = false;  // 0x00RRGGBB pixels are the visual's own
  // A colour channel of the visual: its 8 bits placed in the pixel.
  std::array<std::uint32_t, 256> red_{}, green_{}, blue_{};
  GC gc_ = nullptr;
  bool useShm_ = false;
  bool attached_ = false;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  std::vector<std::uint32_t> plain_;
  std::vector<std::uint8_t> band_;
};

}  // namespace saver
