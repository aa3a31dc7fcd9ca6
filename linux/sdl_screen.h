// A window of SDL's: full screen (ends on input) or a resizable one.
#pragma once

#include <SDL.h>

#include "linux/screen.h"

namespace saver {

class SdlScreen : public Screen {
 public:
  explicit SdlScreen(bool fullScreen) : fullScreen_(fullScreen) {}
  ~SdlScreen() override;

  // False, with a line said, when there is no display to show a window on:
  // SDL's drivers that show nothing (offscreen, dummy) are refused, as a
  // saver that nobody sees would run on for ever.
  bool Open();
  // The pointer where the saver started: travel counts from here.
  void NoteFirstPosition();

  bool Pump(int waitMs) override;
  void Size(int& width, int& height) override;
  void Show(Picture& picture) override;
  void Cycle(Picture& picture) override;
  void ShowRate(const std::string& text) override;

 private:
  void Present();
  void Pointer(int& x, int& y);
  bool MovedTooFar();

  bool fullScreen_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool hasFirst_ = false;
  int firstX_ = 0;
  int firstY_ = 0;
  bool saidTooLarge_ = false;
};

}  // namespace saver
