// The saver's picture: the view rendered at one size, and its cycling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/settings_text.h"
#include "base/types.h"
#include "render/image_pipeline.h"

namespace saver {

// The most pixels the saver renders (an 8K UHD screen's): the picture of a
// larger window is rendered smaller and scaled up, so that no window, however
// large, makes the saver take more memory than a picture of this size needs.
inline constexpr std::uint64_t kMaxPicturePixels = 7680ull * 4320;

struct PictureSize {
  int width;
  int height;
  bool operator==(const PictureSize&) const = default;
};

// The size the picture of a width x height window is rendered at: the
// window's own, or, where that has more than kMaxPicturePixels, the largest
// size of the same shape that has no more (each side at least 1).
PictureSize FitPicture(int width, int height);

// The view's images at one size. The index image's row 0 is imMin, the bottom
// of the screen; a surface's row 0 is its top.
class Picture {
 public:
  // Its renders split over the processors this process may use, and a signal
  // to end stops the one under way within a band of rows.
  Picture(const SaverSettings& settings, const Palette& palette);

  void Render(int width, int height);

  // The pixels as they stand into surface, top row first.
  void CopyTo(std::uint8_t* surface, std::size_t pitch) const;

  // One cycling step, written into surface in the same pass (top row first);
  // surface may be null, for a screen that takes the pixels from Row.
  void Cycle(std::uint8_t* surface, std::size_t pitch);

  // The pixels (0x00RRGGBB) of the row shown at top (0 the top row).
  const std::uint32_t* Row(int top) const {
    return pixels_.data() + static_cast<std::size_t>(height_ - 1 - top) * width_;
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

}  // namespace saver
