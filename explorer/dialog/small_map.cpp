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

void RenderSmallMapOver(const ViewWindow& plane) {
  if (!SmallMapMade()) return;
  ConfigDialogState& d = configDialogState;
  // The steps as the reciprocal of the size times the window's span (3.15 x
  // 2.2 for the Julia home, 2.5 x 2 for the plane's; both exact).
  const double acrossRe = 1.0 / d.smallMapWidth;
  const double acrossIm = 1.0 / d.smallMapHeight;
  const double stepRe = acrossRe * (plane.reMax - plane.reMin);
  const double stepIm = acrossIm * (plane.imMax - plane.imMin);
  if (d.swapped) {
    RenderJuliaMap(stepRe, stepIm, plane.reMin, plane.imMin);
  } else {
    RenderGreyMapBands(stepRe, stepIm, plane.reMin, plane.imMin, d.smallMapHeight, d.smallMapWidth,
                       d.smallMapPixels.data(), renderState.scratch, nullptr);
  }
}

void RenderSmallMap() {
  if (!SmallMapMade()) return;
  const ConfigDialogState& d = configDialogState;
  RenderSmallMapOver(d.swapped ? kJuliaHomeWindow : kParameterHomeWindow);
  platform::UploadPixels(platform::UploadTarget::smallMap, d.smallMapPixels.data(), d.smallMapWidth,
                         d.smallMapHeight);
}
