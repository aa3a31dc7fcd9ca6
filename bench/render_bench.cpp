// Speed of the saver's hot paths, every kernel beside the scalar one in the
// same run: a render of each colouring algorithm at 1920 x 1080 and
// 3840 x 2160 on the dense constant, and a cycling step beside a memcpy of the
// pixel buffer. Each figure is the median of several repetitions of CPU time;
// a summary table at the end gives ms per frame, G iterations/s and the ratio
// to the scalar kernel, and the cycling step against the memcpy. Beside them,
// Escape Time on a view where every lane of every block works all 84 steps:
// what each kernel's loop gives when no lane waits for another.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/escape.h"
#include "explorer/module/palette_store.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "kernels/kernel_choice.h"
#include "render/palette_file.h"

namespace {

struct Frame {
  int width;
  int height;
};
const Frame kFrames[] = {{1920, 1080}, {3840, 2160}};
// The dense constant: many long orbits in the default window.
const JuliaConstant kDenseConstant = {-0.74543, -0.11301};
// A view inside the basin of an attracting fixed point: every point runs the
// full 84 steps, and no orbit comes near the subnormals.
struct Scene {
  JuliaConstant c;
  ViewWindow view;
};
const Scene kDenseScene = {kDenseConstant, ViewWindow{}};
const Scene kBusyScene = {{-0.1, 0.05}, {-0.3, -0.3, 0.3, 0.3}};
const Frame kBusyFrame = {3840, 2160};
constexpr int kRepetitions = 5;

Palette benchPalette = GreyPalette();

std::string FrameName(const Frame& f) {
  std::string name = std::to_string(f.width);
  name += 'x';
  name += std::to_string(f.height);
  return name;
}
std::string IsaName(Isa isa) { return kIsaNames[static_cast<int>(isa)]; }

// A benchmark's name: its parts joined by '/'.
std::string Join(std::initializer_list<std::string> parts) {
  std::string name;
  for (const std::string& part : parts) {
    if (!name.empty()) name += '/';
    name += part;
  }
  return name;
}

void Prepare(const Frame& frame, Isa isa, const Scene& scene = kDenseScene) {
  saverSettings = {};
  saverSettings.juliaConstant = scene.c;
  saverSettings.viewWindow = scene.view;
  renderState.palette = &benchPalette;
  SetViewSize(frame.width, frame.height);
  // One thread: these figures are the kernels'; quorvane_threads_bench has the threads'.
  SetRenderThreads(renderState.scratch, 1);
  ChooseIsa(isa);
}

// Escape iterations of one frame, counted once per size apart from any timing.
double IterationsPerFrame(const Frame& frame, const Scene& scene) {
  static std::map<std::pair<const Scene*, int>, double> counted;
  const std::pair<const Scene*, int> key = {&scene, frame.width};
  auto found = counted.find(key);
  if (found != counted.end()) return found->second;
  const ViewWindow& v = scene.view;
  const JuliaConstant c = scene.c;
  double total = 0;
  std::vector<double> scratch;
  ForEachSample(
      frame.width, frame.height, (v.reMax - v.reMin) / frame.width,
      (v.imMax - v.imMin) / frame.height, v.reMin, v.imMin, scratch,
      [&](double re, double im, std::size_t) { total += EscapeIterate(re, im, c.re, c.im).count; });
  counted[key] = total;
  return total;
}

// The render pass of RenderView: the routine over the whole view.
void Render(benchmark::State& state, int algorithm, Isa isa, Frame frame,
            const Scene& scene = kDenseScene) {
  Prepare(frame, isa, scene);
  const double iterations = IterationsPerFrame(frame, scene);
  const ColoringRoutine routine = ColoringRoutineFor(algorithm);
  const ViewWindow& v = saverSettings.viewWindow;
  const double stepRe = (v.reMax - v.reMin) / frame.width;
  const double stepIm = (v.imMax - v.imMin) / frame.height;
  for (auto _ : state) {
    routine(frame.width, frame.height, stepRe, stepIm, v.reMin, v.imMin,
            renderState.indexImage.data());
    benchmark::DoNotOptimize(renderState.indexImage.data());
    benchmark::ClobberMemory();
  }
  state.counters["Giter/s"] =
      benchmark::Counter(iterations / 1e9, benchmark::Counter::kIsIterationInvariantRate);
  ReleaseView();
}

// One cycling step as the saver makes it: the window's DIB section is the
// pixel image, so the kernel reads and writes the index bytes and writes each
// pixel once, into the section (here page-aligned memory, as the section's
// is). CycleForward itself would ask the portable platform for the surface.
void CycleStep(benchmark::State& state, Isa isa, Frame frame) {
  const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
  const std::size_t bytes = (count * sizeof(std::uint32_t) + 4095) / 4096 * 4096;
  auto* section = static_cast<std::uint32_t*>(std::aligned_alloc(4096, bytes));
  saverSettings = {};
  saverSettings.juliaConstant = kDenseScene.c;
  saverSettings.viewWindow = kDenseScene.view;
  renderState.palette = &benchPalette;
  ChooseIsa(isa);
  SetViewSize(frame.width, frame.height, section);
  RenderPicture({saverSettings.viewWindow, saverSettings.juliaConstant, 0}, benchPalette,
                RenderMode::plain,
                {frame.width, frame.height, renderState.indexImage.data(), section, nullptr},
                renderState.scratch, renderState.routine);
  const PipelineKernels& kernels = KernelsFor(isa);
  for (auto _ : state) {
    kernels.cycle(renderState.indexImage.data(), section, count, 1, benchPalette.data(), section);
    benchmark::DoNotOptimize(section);
    benchmark::ClobberMemory();
  }
  ReleaseView();
  std::free(section);
}

// The cycling kernel alone: index bytes and palette look-ups.
void CycleKernel(benchmark::State& state, Isa isa, Frame frame) {
  Prepare(frame, isa);
  RenderView();
  const PipelineKernels& kernels = KernelsFor(isa);
  for (auto _ : state) {
    kernels.cycle(renderState.indexImage.data(), renderState.pixelImage.data(),
                  renderState.indexImage.size(), 1, benchPalette.data(), nullptr);
    benchmark::DoNotOptimize(renderState.pixelImage.data());
    benchmark::ClobberMemory();
  }
  ReleaseView();
}

void Memcpy(benchmark::State& state, Frame frame) {
  const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
  std::vector<std::uint32_t> from(count, 0x00123456), to(count);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), count * sizeof(std::uint32_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

std::vector<Isa> Isas() {
  std::vector<Isa> isas;
  for (int i = 0; i < kIsaCount; ++i) {
    if (IsaSupported(static_cast<Isa>(i))) isas.push_back(static_cast<Isa>(i));
  }
  return isas;
}

void Register(const std::string& name, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), run)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->MinTime(0.2);
}

void RegisterAll() {
  for (const Frame& frame : kFrames) {
    for (const ColoringAlgorithm& a : kColoringAlgorithms) {
      for (const Isa isa : Isas()) {
        Register(Join({"render", a.name, IsaName(isa), FrameName(frame)}),
                 [=](benchmark::State& s) { Render(s, a.index, isa, frame); });
      }
    }
    Register(Join({"memcpy", FrameName(frame)}), [=](benchmark::State& s) { Memcpy(s, frame); });
    if (frame.width == kBusyFrame.width) {
      for (const Isa isa : Isas()) {
        Register(Join({"busy lanes", IsaName(isa), FrameName(frame)}),
                 [=](benchmark::State& s) { Render(s, 0, isa, frame, kBusyScene); });
      }
    }
    for (const Isa isa : Isas()) {
      Register(Join({"cycle kernel", IsaName(isa), FrameName(frame)}),
               [=](benchmark::State& s) { CycleKernel(s, isa, frame); });
      Register(Join({"cycle step", IsaName(isa), FrameName(frame)}),
               [=](benchmark::State& s) { CycleStep(s, isa, frame); });
    }
  }
}

// Keeps the median of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      Median& m = medians[run.run_name.function_name];
      m.ms = run.GetAdjustedCPUTime();
      auto rate = run.counters.find("Giter/s");
      if (rate != run.counters.end()) m.rate = rate->second.value;
    }
  }
  struct Median {
    double ms = 0;
    double rate = 0;
  };
  std::map<std::string, Median> medians;
};

void PrintSummary(const SummaryReporter& reporter) {
  const auto& m = reporter.medians;
  auto get = [&](const std::string& name) {
    auto found = m.find(name);
    return found == m.end() ? SummaryReporter::Median{} : found->second;
  };
  std::printf(
      "\nRender of the dense constant %g%+gi, median CPU ms per frame "
      "(G iterations/s, x scalar)\n",
      kDenseConstant.re, kDenseConstant.im);
  std::printf("%-21s %-10s", "algorithm", "size");
  for (const Isa isa : Isas()) std::printf(" %-25s", IsaName(isa).c_str());
  std::printf("\n");
  for (const ColoringAlgorithm& a : kColoringAlgorithms) {
    for (const Frame& frame : kFrames) {
      const double scalar = get(Join({"render", a.name, "scalar", FrameName(frame)})).ms;
      std::printf("%-21s %-10s", a.name, FrameName(frame).c_str());
      for (const Isa isa : Isas()) {
        const auto r = get(Join({"render", a.name, IsaName(isa), FrameName(frame)}));
        char cell[64] = "-";
        if (r.ms > 0) {
          std::snprintf(cell, sizeof cell, "%7.1f (%4.2f, %5.1fx)", r.ms, r.rate, scalar / r.ms);
        }
        std::printf(" %-25s", cell);
      }
      std::printf("\n");
    }
  }
  std::printf(
      "\nEscape Time with every lane busy (c = %g%+gi, view %g..%g, every point 84 steps), %s:",
      kBusyScene.c.re, kBusyScene.c.im, kBusyScene.view.reMin, kBusyScene.view.reMax,
      FrameName(kBusyFrame).c_str());
  for (const Isa isa : Isas()) {
    const auto r = get(Join({"busy lanes", IsaName(isa), FrameName(kBusyFrame)}));
    std::printf(" %s %.2f G/s", IsaName(isa).c_str(), r.rate);
  }
  std::printf("\n");
  std::printf("\nCycling step, median CPU ms (x memcpy of the pixel buffer)\n");
  std::printf("%-10s %-14s", "size", "memcpy");
  for (const Isa isa : Isas()) {
    std::printf(" %-31s", (IsaName(isa) += ": kernel / step").c_str());
  }
  std::printf("\n");
  for (const Frame& frame : kFrames) {
    const double copy = get(Join({"memcpy", FrameName(frame)})).ms;
    std::printf("%-10s %-14.2f", FrameName(frame).c_str(), copy);
    for (const Isa isa : Isas()) {
      const double kernel = get(Join({"cycle kernel", IsaName(isa), FrameName(frame)})).ms;
      const double step = get(Join({"cycle step", IsaName(isa), FrameName(frame)})).ms;
      char cell[64] = "-";
      if (copy > 0 && kernel > 0 && step > 0) {
        std::snprintf(cell, sizeof cell, "%5.2f (%3.1fx) / %5.2f (%3.1fx)", kernel, kernel / copy,
                      step, step / copy);
      }
      std::printf(" %-31s", cell);
    }
    std::printf("\n");
  }
  std::printf(
      "(kernel: index bytes and palette look-ups; step: the kernel writing the pixels into "
      "a DIB section's memory too, as the saver's cycling step does)\n");
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
