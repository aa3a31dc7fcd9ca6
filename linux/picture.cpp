/*
 * Renders the fractal view into two parallel buffers, one of palette indices and one of 32-bit
 * pixels, then copies or cycles them onto a surface whose rows run the other way up. Render sets
 * the size and fills both buffers, so it has to come before CopyTo, Cycle and Row.
 */
#include "linux/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plumbing/stop_signals.h"
#include "render/work_scheduler.h"

namespace saver {

// Both arguments are held by reference, so they must outlive the Picture.
Picture::Picture(const SaverSettings& settings, const Palette& palette)
    : settings_(settings), palette_(palette) {
  SetRenderThreads(scratch_, DefaultRenderThreads());
  scratch_.stop = &plumbing::StopOnSignals::Stopped();
}

PictureSize FitPicture(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels <= kMaxPicturePixels) return {width, height};
  // Each side shrinks by the square root of the pixel ratio: 15360 x 8640 has four times the
  // limit, so scale is 0.5 and the result 7680 x 4320.
  const double scale =
      std::sqrt(static_cast<double>(kMaxPicturePixels) / static_cast<double>(pixels));
  PictureSize fitted{std::max(1, static_cast<int>(width * scale)),
                     std::max(1, static_cast<int>(height * scale))};
  // A very long, thin window: the short side stays 1 and the long one gives way.
  fitted.width = static_cast<int>(std::min<std::uint64_t>(
      fitted.width, kMaxPicturePixels / static_cast<unsigned>(fitted.height)));
  // The width is at most the limit by now, so this quotient is at least 1 and the height cannot
  // drop to 0.
  fitted.height = static_cast<int>(std::min<std::uint64_t>(
      fitted.height, kMaxPicturePixels / static_cast<unsigned>(fitted.width)));
  return fitted;
}

void Picture::Render(int width, int height) {
  width_ = width;
  height_ = height;
  const std::size_t count = PixelCount(width, height);
  // Resizing may move the buffers, so a pointer from an earlier Row call is stale after this.
  indices_.assign(count, 0);
  pixels_.assign(count, 0);
  const FractalView view{settings_.viewWindow, settings_.juliaConstant, settings_.cycleOffset,
                         settings_.coloringAlgorithm};
  RenderPicture(view, palette_, RenderMode::plain,
                RenderTarget{width, height, indices_.data(), pixels_.data(), nullptr}, scratch_);
}

void Picture::CopyTo(std::uint8_t* surface, std::size_t pitch) const {
  for (int row = 0; row < height_; ++row) {
    std::memcpy(surface + static_cast<std::size_t>(row) * pitch, Row(row),
                static_cast<std::size_t>(width_) * 4);
  }
}

void Picture::Cycle(std::uint8_t* surface, std::size_t pitch) {
  const std::int32_t delta = settings_.cycleForward ? 1 : -1;
  if (surface == nullptr) {
    CyclePixels(indices_.data(), pixels_.data(), pixels_.size(), delta, palette_, nullptr);
    return;
  }
  for (int row = 0; row < height_; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * width_;
    // Buffer row 0 is the bottom one: at height 1080 it lands on surface row 1079.
    auto* target = reinterpret_cast<std::uint32_t*>(
        surface + static_cast<std::size_t>(height_ - 1 - row) * pitch);
    CyclePixels(indices_.data() + at, pixels_.data() + at, static_cast<std::size_t>(width_), delta,
                palette_, target);
  }
}

}  // namespace saver
