// A window of SDL's: full screen (ends on input) or a resizable one.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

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
  // Locks the texture, lets write fill its pixels (rows pitch bytes apart),
  // unlocks it and presents it; nothing where there is no texture to lock.
  template <typename Write>
  void WriteTexture(Write write) {
    void* pixels = nullptr;
    int pitch = 0;
    if (texture_ == nullptr || SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    write(static_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(pitch));
    SDL_UnlockTexture(texture_);
    Present();
  }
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
