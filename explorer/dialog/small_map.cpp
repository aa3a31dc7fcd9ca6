#include "explorer/dialog/small_map.h"

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/dialog/small_map.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "platform/platform.h"
#include "render/image_pipeline.h"

namespace {

// The SmallMap's pixels exist and cover its size (not before set-up, nor after it failed).
bool SmallMapMade() {
  const ConfigDialogState& d = configDialogState;
  if (d.smallMapWidth <= 0 || d.smallMapHeight <= 0) return false;
  return d.smallMapPixels.size() >=
         static_cast<std::size_t>(d.smallMapWidth) * static_cast<std::size_t>(d.smallMapHeight);
}

}  // namespace

void RenderJuliaMap(double stepRe, double stepIm, double startRe, double startIm) {
  if (!SmallMapMade()) return;
  ConfigDialogState& d = configDialogState;
  // On the view's threads, as every picture of the dialog.
  RenderGreyMapBands(stepRe, stepIm, startRe, startIm, d.smallMapHeight, d.smallMapWidth,
                     d.smallMapPixels.data(), renderState.scratch, &saverSettings.juliaConstant);
}

void RenderSmallMap() {
  if (!SmallMapMade()) return;
  ConfigDialogState& d = configDialogState;
  // The steps as the reciprocal of the size times the home window's span
  // (3.15 x 2.2 for the Julia set, 2.5 x 2 for the plane; both exact).
  const double acrossRe = 1.0 / d.smallMapWidth;
  const double acrossIm = 1.0 / d.smallMapHeight;
  if (d.swapped) {
    const ViewWindow& home = kJuliaHomeWindow;
    RenderJuliaMap(acrossRe * (home.reMax - home.reMin), acrossIm * (home.imMax - home.imMin),
                   home.reMin, home.imMin);
  } else {
    const ViewWindow& home = kParameterHomeWindow;
    RenderGreyMapBands(acrossRe * (home.reMax - home.reMin), acrossIm * (home.imMax - home.imMin),
                       home.reMin, home.imMin, d.smallMapHeight, d.smallMapWidth,
                       d.smallMapPixels.data(), renderState.scratch, nullptr);
  }
  platform::UploadPixels(platform::UploadTarget::smallMap, d.smallMapPixels.data(), d.smallMapWidth,
                         d.smallMapHeight);
}
