// Speed of the whole jobs a user runs: the built tool started as a process,
// timed by the CPU it and its children use (user + system). A render of the
// default settings to indices and to PNG at 1920 x 1080 and 3840 x 2160 beside
// the same render in this process, and every algorithm at 1920 x 1080 on the
// dense constant with the widest kernels beside --isa scalar. A summary table
// at the end gives the medians and their ratios.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/settings_text.h"
#include "kernels/algorithms/algorithm_table.h"
#include "render/image_pipeline.h"
#include "render/palette_file.h"
#include "run_tool.h"

namespace {

double CpuSeconds(int who) {
  rusage usage = {};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every repetition's CPU seconds by benchmark name, for the summary.
std::map<std::string, std::vector<double>> timings;

double MedianMs(const std::string& name) {
  std::vector<double> t = timings[name];
  if (t.empty()) return 0.0;
  std::sort(t.begin(), t.end());
  return 1000.0 * t[t.size() / 2];
}

void Tool(benchmark::State& state, const std::string& name, std::vector<std::string> arguments) {
  for (auto _ : state) {
    // The last run's files go to disk first, so their write-back is not
    // charged to this one.
    sync();
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    if (!RunTool(arguments)) {
      state.SkipWithError("the tool failed");
      return;
    }
    const double seconds = CpuSeconds(RUSAGE_CHILDREN) - before;
    timings[name].push_back(seconds);
    state.SetIterationTime(seconds);
  }
}

// The tool's picture of the default settings, rendered here: the kernels'
// share of the whole job.
void InProcess(benchmark::State& state, const std::string& name, int width, int height) {
  FractalView view;
  ParseComplex(kDefaultJuliaConstantText, view.c.re, view.c.im);
  const Palette palette = GreyPalette();
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
  RenderScratch scratch;
  const RenderTarget target = {width, height, indices.data(), nullptr, nullptr};
  for (auto _ : state) {
    const double before = CpuSeconds(RUSAGE_SELF);
    RenderPicture(view, palette, RenderMode::plain, target, scratch);
    const double seconds = CpuSeconds(RUSAGE_SELF) - before;
    timings[name].push_back(seconds);
    state.SetIterationTime(seconds);
  }
}

// The dense constant: many long orbits in the default window.
constexpr const char* kDenseConstant = "-0.74543-0.11301i";

std::vector<std::string> Render(const char* size, const char* kind, int algorithm, const char* isa,
                                const char* constant = nullptr) {
  // The algorithm (and constant) through a settings file of its own, the
  // defaults otherwise.
  const std::string ini =
      "/tmp/quorvane_cli_bench_" + std::to_string(algorithm) + (constant ? "_dense" : "") + ".ini";
  if (FILE* file = std::fopen(ini.c_str(), "w")) {
    std::fprintf(file, "[Tessivar]\nColoring Algorithm=%d\n", algorithm);
    if (constant) std::fprintf(file, "Mandebrot Constant=%s\n", constant);
    std::fclose(file);
  }
  std::vector<std::string> arguments = {
      "render", "--ini", ini, "--size", size, kind, std::string("/tmp/quorvane_cli_bench.out")};
  if (isa) arguments.insert(arguments.end(), {"--isa", isa});
  return arguments;
}

void Timed(benchmark::internal::Benchmark* benchmark, int repetitions) {
  benchmark->UseManualTime()
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

void Register(const std::string& name, std::vector<std::string> arguments, int repetitions) {
  Timed(benchmark::RegisterBenchmark(name.c_str(), Tool, name, arguments), repetitions);
}

struct Size {
  const char* label;
  const char* text;
  int width;
  int height;
};
const Size kSizes[] = {{"1080p", "1920x1080", 1920, 1080}, {"4K", "3840x2160", 3840, 2160}};

void PrintSummary() {
  std::printf("\nWhole jobs on the default settings, median CPU ms of the process\n");
  std::printf("%-30s", "job");
  for (const Size& size : kSizes) std::printf(" %-22s", size.text);
  std::printf("\n");
  const char* rows[][2] = {{"render --indices", "cli/indices/"},
                           {"render --png", "cli/png/"},
                           {"render in process (kernels)", "in process/"}};
  for (const auto& [job, prefix] : rows) {
    std::printf("%-30s", job);
    for (const Size& size : kSizes) {
      const double ms = MedianMs(std::string(prefix) + size.label);
      const double inProcess = MedianMs(std::string("in process/") + size.label);
      char cell[64];
      std::snprintf(cell, sizeof cell, "%7.1f (%4.1fx)", ms, inProcess > 0 ? ms / inProcess : 0.0);
      std::printf(" %-22s", cell);
    }
    std::printf("\n");
  }
  std::printf("(x: against the render in process)\n");
  std::printf(
      "\nEvery algorithm at 1920x1080 on the dense constant %s, median CPU ms of the process\n",
      kDenseConstant);
  std::printf("%-21s %-10s %-10s %s\n", "algorithm", "widest", "scalar", "scalar / widest");
  for (const ColoringAlgorithm& algorithm : kColoringAlgorithms) {
    const std::string name = "cli/algorithm" + std::to_string(algorithm.index) + "/1080p/";
    const double widest = MedianMs(name + "widest");
    const double scalar = MedianMs(name + "scalar");
    std::printf("%-21s %-10.1f %-10.1f %.1fx\n", algorithm.name, widest, scalar,
                widest > 0 ? scalar / widest : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Size& size : kSizes) {
    Register(std::string("cli/indices/") + size.label, Render(size.text, "--indices", 0, nullptr),
             5);
    Register(std::string("cli/png/") + size.label, Render(size.text, "--png", 0, nullptr), 5);
    const std::string inProcess = std::string("in process/") + size.label;
    Timed(benchmark::RegisterBenchmark(inProcess.c_str(), InProcess, inProcess, size.width,
                                       size.height),
          5);
  }
  for (int algorithm = 0; algorithm < 7; ++algorithm) {
    const std::string name = "cli/algorithm" + std::to_string(algorithm) + "/1080p/";
    Register(name + "widest", Render("1920x1080", "--indices", algorithm, nullptr, kDenseConstant),
             5);
    Register(name + "scalar", Render("1920x1080", "--indices", algorithm, "scalar", kDenseConstant),
             5);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
