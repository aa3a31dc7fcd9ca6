// Speed of the saver's two hot paths: a full render and one cycling step.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "saver/escape.h"
#include "saver/image_pipeline.h"
#include "saver/palette_file.h"
#include "saver/settings.h"

namespace {

struct Scene {
  const char* name;
  JuliaConstant c;
};
const Scene kScenes[] = {{"default", {0.0, 1.0}}, {"dragon", {-0.74543, -0.11301}}};
const int kSizes[][2] = {{1920, 1080}, {3840, 2160}};

Palette benchPalette = GreyPalette();

void Prepare(const benchmark::State& state) {
  saverSettings = {};
  saverSettings.juliaConstant = kScenes[state.range(0)].c;
  renderState.palette = &benchPalette;
  renderState.routine = EscapeTimeRoutine;
  SetViewSize(kSizes[state.range(1)][0], kSizes[state.range(1)][1]);
}

// Escape iterations of one render, counted apart from the timed loop.
double IterationsPerRender() {
  const ViewWindow& v = saverSettings.viewWindow;
  const JuliaConstant c = saverSettings.juliaConstant;
  const double stepRe = (v.reMax - v.reMin) / renderState.width;
  const double stepIm = (v.imMax - v.imMin) / renderState.height;
  double total = 0;
  ForEachSample(
      renderState.width, renderState.height, stepRe, stepIm, v.reMin, v.imMin,
      [&](double re, double im, std::size_t) { total += EscapeIterate(re, im, c.re, c.im).count; });
  return total;
}

void Label(benchmark::State& state) {
  state.SetLabel(std::string(kScenes[state.range(0)].name) + " " +
                 std::to_string(kSizes[state.range(1)][0]) + "x" +
                 std::to_string(kSizes[state.range(1)][1]));
}

void BM_RenderView(benchmark::State& state) {
  Prepare(state);
  for (auto _ : state) {
    RenderView();
    benchmark::DoNotOptimize(renderState.indexImage.data());
  }
  state.counters["iterations/s"] =
      benchmark::Counter(IterationsPerRender(), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(renderState.indexImage.size()),
                         benchmark::Counter::kIsIterationInvariantRate);
  Label(state);
  ReleaseView();
}

void BM_CycleForward(benchmark::State& state) {
  Prepare(state);
  RenderView();
  for (auto _ : state) {
    CycleForward();
    benchmark::DoNotOptimize(renderState.pixelImage.data());
  }
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(renderState.indexImage.size()),
                         benchmark::Counter::kIsIterationInvariantRate);
  Label(state);
  ReleaseView();
}

BENCHMARK(BM_RenderView)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CycleForward)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
