// Speed of a film export as a user makes one: 1920 x 1080 at 30 fps, H.264 in
// MP4 with the default fast preset, the render once and then only cycling
// steps and encoding. The figure is frames per second of wall time (the
// encoder uses every core it is given; run under taskset -c 0 for one core).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/cli.h"

namespace {

constexpr int kFrames = 90;  // 3 s at 30 fps

void BM_Video1080p30H264(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvane_video_bench";
  std::filesystem::create_directories(dir);
  const std::string ini = (dir / "bench.ini").string();
  // The default Redraw Speed (a step every 110 ms); at 20 every frame changes
  // every colour, which is the encoder's worst case (about a third of the speed).
  std::ofstream(ini) << "[Tessivar]\nMandebrot Constant=-0.74543-0.11301i\nMute=1\n";
  const std::string out = (dir / "bench.mp4").string();
  for (auto _ : state) {
    cli::Options options(
        {"--ini", ini, "--size", "1920x1080", "--fps", "30", "--seconds", "3", "--out", out});
    if (cli::VideoCommand(options) != 0) state.SkipWithError("the export failed");
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Video1080p30H264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
