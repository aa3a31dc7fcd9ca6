// Where the saver's picture goes: a window of SDL's (sdl_screen.h) or the X
// window XScreenSaver gives (x11_screen.h).
#pragma once

#include <string>

#include "linux/picture.h"

namespace saver {

class Screen {
 public:
  virtual ~Screen() = default;
  // Handles input and window events; false when the saver should end.
  virtual bool Pump(int waitMs) = 0;
  // The window's size now.
  virtual void Size(int& width, int& height) = 0;
  // The picture as rendered, stretched over the window, then one cycling step shown.
  virtual void Show(Picture& picture) = 0;
  virtual void Cycle(Picture& picture) = 0;
  // The frame rate text (-fps), drawn over the picture from the next frame on.
  virtual void ShowRate(const std::string& text) { rate_ = text; }

 protected:
  std::string rate_;
};

// The line said when no display can be opened, naming the one tried.
std::string DisplayFailure();

}  // namespace saver
