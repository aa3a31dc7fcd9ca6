// Times the Windows faces' render pass in this process, as the saver's first
// picture and the dialog's LargeView after a zoom click make it (RenderView
// into the view's images), on every processor of the process's affinity
// beside one thread, the two taking turns; the median of each.
//
//   render_probe W H ROUNDS [RE IM]   one JSON line; c = RE + IM i (default: the
//                                     default settings' constant)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "render/palette_file.h"
#include "render/work_scheduler.h"

namespace {

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

double TimedRender() {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  RenderView();
  QueryPerformanceCounter(&end);
  return Milliseconds(start, end);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: render_probe W H ROUNDS [RE IM]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const int rounds = std::max(1, std::atoi(argv[3]));
  if (argc == 6) {
    saverSettings.juliaConstant = {std::atof(argv[4]), std::atof(argv[5])};
  }
  const Palette palette = GreyPalette();
  renderState.palette = &palette;
  SetViewSize(width, height);
  const int threads = RenderThreads(renderState.scratch);
  std::vector<double> one, all;
  for (int round = 0; round <= rounds; ++round) {
    SetRenderThreads(renderState.scratch, 1);
    const double single = TimedRender();
    SetRenderThreads(renderState.scratch, threads);
    const double every = TimedRender();
    if (round == 0) continue;  // warm: pages, pools, caches
    one.push_back(single);
    all.push_back(every);
  }
  const std::vector<std::uint8_t> indices = renderState.indexImage;
  SetRenderThreads(renderState.scratch, 1);
  RenderView();
  const bool same = indices == renderState.indexImage;
  ReleaseView();
  std::printf(
      "{\"width\": %d, \"height\": %d, \"threads\": %d, \"one_thread_ms\": %.1f, "
      "\"all_threads_ms\": %.1f, \"speed_up\": %.2f, \"same_indices\": %s}\n",
      width, height, threads, Median(one), Median(all), Median(one) / Median(all),
      same ? "true" : "false");
  return same ? 0 : 1;
}
