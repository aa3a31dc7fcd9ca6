// Speed of the tool's indexed PNG at 3840 x 2160 against its render, on the
// default picture and the dense constant: the render alone, a band at a time
// as the tool makes it, and the whole job (render, deflate, chunks) through
// the tool's writer to /dev/null. The summary gives CPU medians, their ratio
// and the file's bytes. Repetitions are interleaved at random, so that a
// change in a shared machine's load falls on all alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/settings_text.h"
#include "plumbing/output_file.h"
#include "render/image_pipeline.h"
#include "render/palette_file.h"
#include "tools/png_writer.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
// The tool's band: what stays in the caches between render and write.
constexpr int kBandRows = (256 << 10) / kWidth;

struct Picture {
  const char* label;
  const char* constant;
};
// The default constant, and the dense one of the tool's bench: many long orbits.
const Picture kPictures[] = {{"default", kDefaultJuliaConstantText},
                             {"dense", "-0.74543-0.11301i"}};

FractalView ViewOf(const Picture& picture) {
  FractalView view;
  ParseComplex(picture.constant, view.c.re, view.c.im);
  return view;
}

std::map<std::string, std::vector<double>> cpuMs;
std::map<std::string, std::size_t> bytes;

double Median(const std::string& name) {
  std::vector<double> t = cpuMs[name];
  if (t.empty()) return 0.0;
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double ThreadCpuMs() {
  timespec now = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

template <typename Job>
void Timed(benchmark::State& state, const std::string& name, Job job) {
  for (auto _ : state) {
    const double before = ThreadCpuMs();
    job();
    const double ms = ThreadCpuMs() - before;
    cpuMs[name].push_back(ms);
    state.SetIterationTime(ms / 1e3);
  }
}

// The picture's rows from the top, a band at a time, as the tool makes them.
template <typename Sink>
void Bands(const FractalView& view, RenderScratch& scratch, std::vector<std::uint8_t>& band,
           Sink sink) {
  for (int done = 0; done < kHeight;) {
    const int count = std::min(kBandRows, kHeight - done);
    const int first = kHeight - done - count;
    RenderPlainRows(view, kWidth, kHeight, first, count, band.data(), scratch);
    for (int row = count - 1; row >= 0; --row, ++done) {
      sink(band.data() + static_cast<std::size_t>(row) * kWidth);
    }
  }
}

// One whole job into path.
void PngJob(const std::string& path, const Picture& picture) {
  const FractalView view = ViewOf(picture);
  const Palette palette = GreyPalette();
  plumbing::OutputFile output(path);
  RenderScratch scratch;
  cli::WriteIndexedPng(
      output,
      [&](int first, int count, std::uint8_t* out) {
        RenderPlainRows(view, kWidth, kHeight, first, count, out, scratch);
      },
      palette, kWidth, kHeight);
}

std::size_t FileBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void Settings(benchmark::internal::Benchmark* benchmark) {
  benchmark->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}

void Register(const Picture& picture) {
  const std::string prefix = std::string("4K/") + picture.label + "/";
  const std::string render = prefix + "render";
  Settings(benchmark::RegisterBenchmark(render.c_str(), [picture, render](benchmark::State& state) {
    const FractalView view = ViewOf(picture);
    RenderScratch scratch;
    std::vector<std::uint8_t> band(static_cast<std::size_t>(kBandRows) * kWidth);
    Timed(state, render, [&] {
      Bands(view, scratch, band, [](const std::uint8_t* row) { benchmark::DoNotOptimize(row); });
    });
  }));
  const std::string png = prefix + "png";
  Settings(benchmark::RegisterBenchmark(png.c_str(), [picture, png](benchmark::State& state) {
    Timed(state, png, [&] { PngJob("/dev/null", picture); });
  }));
  const std::string sample = "/tmp/quorvane_png_bench.png";
  PngJob(sample, picture);
  bytes[png] = FileBytes(sample);
  std::remove(sample.c_str());
}

void PrintSummary() {
  std::printf("\nIndexed PNG at %dx%d, median CPU ms\n", kWidth, kHeight);
  std::printf("%-10s %-10s %-10s %-12s %s\n", "picture", "render", "png job", "job / render",
              "file bytes");
  for (const Picture& picture : kPictures) {
    const std::string prefix = std::string("4K/") + picture.label + "/";
    const double render = Median(prefix + "render");
    const double png = Median(prefix + "png");
    std::printf("%-10s %-10.1f %-10.1f %-12.2f %zu\n", picture.label, render, png,
                render > 0 ? png / render : 0.0, bytes[prefix + "png"]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Picture& picture : kPictures) Register(picture);
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
