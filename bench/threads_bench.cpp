// How renders scale over threads, in wall time, each figure beside the
// one-thread time of the same run: every algorithm's 1920 x 1080 render at
// 1, 2, ... N threads (N: the processors this process may use) on the dense
// constant and on a view whose work sits in a few rows; the rows per band
// that balance best on that view; and the whole tool with --threads 1 beside
// its default. Thread counts take turns round by round, so a machine whose
// speed drifts moves every column alike. Each figure is the fastest of the
// rounds, beside the median's ratio: on a machine shared with other work a
// run is only ever slowed, so the fastest is the closest to the render alone.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/settings_text.h"
#include "kernels/algorithms/algorithm_table.h"
#include "render/image_pipeline.h"
#include "render/palette_file.h"
#include "render/work_scheduler.h"
#include "run_tool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 13;

struct Scene {
  const char* name;
  JuliaConstant c;
  ViewWindow window;
};
// The dense constant in the default window: long orbits everywhere.
const Scene kDense = {"dense", {-0.74543, -0.11301}, ViewWindow{}};
// The settings a new user has: c = i in the default window.
const Scene kDefaultSettings = {"default settings", SaverSettings{}.juliaConstant,
                                SaverSettings{}.viewWindow};
// The basilica seen through a wide strip: the set's interior, where every
// orbit runs all its steps, fills a band of about a tenth of the rows; the
// rest escapes at once. Fixed slices would leave a thread idle.
const Scene kUnbalanced = {"unbalanced", {-1.0, 0.0}, {-4.0, -2.0, 4.0, 18.0}};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

double Seconds(const std::function<void()>& job) {
  const Clock::time_point start = Clock::now();
  job();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timing {
  double fastest;  // ms
  double median;   // ms
};

// Wall ms of each configuration, the configurations taking turns.
std::vector<Timing> TakeTurns(const std::vector<std::function<void()>>& jobs, int rounds) {
  // Warm: pages, pools, caches, and the processors' clocks.
  for (int warm = 0; warm < 3; ++warm) {
    for (const auto& job : jobs) job();
  }
  std::vector<std::vector<double>> times(jobs.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < jobs.size(); ++i) times[i].push_back(1000.0 * Seconds(jobs[i]));
  }
  std::vector<Timing> timings;
  for (const auto& t : times) timings.push_back({*std::min_element(t.begin(), t.end()), Median(t)});
  return timings;
}

// "ms (speed-up, efficiency; the medians' speed-up)" against base.
std::string Cell(const Timing& t, const Timing& base, int threads) {
  const double speedUp = t.fastest > 0 ? base.fastest / t.fastest : 0.0;
  const double medianSpeedUp = t.median > 0 ? base.median / t.median : 0.0;
  char cell[64];
  std::snprintf(cell, sizeof cell, "%6.1f (%4.2fx %4.2f; %4.2fx)", t.fastest, speedUp,
                speedUp / threads, medianSpeedUp);
  return cell;
}

struct Renderer {
  RenderScratch scratch;
  std::vector<std::uint8_t> indices =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight);
  Renderer(int threads, int bandRows) {
    SetRenderThreads(scratch, threads);
    scratch.bandRows = bandRows;
  }
  void Render(const Scene& scene, int algorithm) {
    const FractalView view = {scene.window, scene.c, 0, algorithm};
    RenderPicture(view, GreyPalette(), RenderMode::plain,
                  {kWidth, kHeight, indices.data(), nullptr, nullptr}, scratch);
  }
};

void ScalingTable(const Scene& scene, int processors, double& worstEfficiency) {
  std::printf(
      "\n%s view, 1920x1080, fastest wall ms (speed-up, efficiency = speed-up / threads;"
      " speed-up of the medians)\n",
      scene.name);
  std::printf("%-21s", "algorithm");
  for (int t = 1; t <= processors; ++t) std::printf(" %-30s", (std::to_string(t) + " thr").c_str());
  std::printf("\n");
  std::vector<std::unique_ptr<Renderer>> renderers;
  for (int t = 1; t <= processors; ++t) renderers.push_back(std::make_unique<Renderer>(t, 0));
  for (const ColoringAlgorithm& algorithm : kColoringAlgorithms) {
    std::vector<std::function<void()>> jobs;
    for (auto& r : renderers) {
      Renderer* renderer = r.get();
      jobs.push_back([renderer, &scene, &algorithm] { renderer->Render(scene, algorithm.index); });
    }
    const std::vector<Timing> ms = TakeTurns(jobs, kRounds);
    std::printf("%-21s", algorithm.name);
    for (int t = 1; t <= processors; ++t) {
      const Timing& at = ms[t - 1];
      if (t > 1) worstEfficiency = std::min(worstEfficiency, ms[0].fastest / at.fastest / t);
      std::printf(" %-30s", Cell(at, ms[0], t).c_str());
    }
    std::printf("\n");
  }
}

void GrainTable(int processors) {
  if (processors < 2) return;
  const int grains[] = {1, 2, 4, 8, 16, 32, 64, 135};
  std::printf(
      "\nRows per band at %d threads, Escape Time and Statistic, fastest wall ms "
      "(speed-up over 1 thread)\n",
      processors);
  for (const Scene* scene : {&kUnbalanced, &kDense}) {
    for (const int algorithm : {static_cast<int>(kEscapeTime), static_cast<int>(kStatistic)}) {
      Renderer one(1, 0);
      std::vector<std::unique_ptr<Renderer>> renderers;
      std::vector<std::function<void()>> jobs = {[&] { one.Render(*scene, algorithm); }};
      for (const int grain : grains) {
        renderers.push_back(std::make_unique<Renderer>(processors, grain));
        Renderer* r = renderers.back().get();
        jobs.push_back([r, scene, algorithm] { r->Render(*scene, algorithm); });
      }
      const std::vector<Timing> ms = TakeTurns(jobs, 7);
      std::printf("%-10s %-15s 1 thr %6.1f |", scene->name, kColoringAlgorithms[algorithm].name,
                  ms[0].fastest);
      for (std::size_t g = 0; g < std::size(grains); ++g) {
        std::printf(" %d:%.2fx", grains[g], ms[0].fastest / ms[g + 1].fastest);
      }
      std::printf("\n");
    }
  }
  std::printf("(the pipeline's own choice: about 4096 pixels a band, 2 rows at 1920)\n");
}

// The tool with --threads 1 beside its default, whole processes taking turns.
// The file is made safe on disk before the tool ends (fsync), a wait no
// thread shortens: hence also the same job into memory (/dev/shm, where it
// exists), and the dense constant, where the render is the larger share.
void ToolTable() {
  std::printf(
      "\nThe whole tool: render --size 1920x1080 --indices OUT, fastest wall ms"
      " (speed-up; of the medians)\n");
  const std::string ini = "/tmp/quorvane_threads_bench.ini";
  if (FILE* file = std::fopen(ini.c_str(), "w")) {
    std::fprintf(file, "[Tessivar]\nMandebrot Constant=-0.74543-0.11301i\n");
    std::fclose(file);
  }
  const struct {
    const char* label;
    const char* out;
    bool dense;
  } kJobs[] = {{"default settings, OUT on disk", "/tmp/quorvane_threads_bench.out", false},
               {"default settings, OUT in /dev/shm", "/dev/shm/quorvane_threads_bench.out", false},
               {"dense constant, OUT on disk", "/tmp/quorvane_threads_bench.out", true},
               {"dense constant, OUT in /dev/shm", "/dev/shm/quorvane_threads_bench.out", true}};
  for (const auto& job : kJobs) {
    std::vector<std::string> base = {"render", "--size", "1920x1080", "--indices", job.out};
    if (job.dense) base.insert(base.end(), {"--ini", ini});
    std::vector<std::string> single = base;
    single.insert(single.end(), {"--threads", "1"});
    bool ok = true;
    const std::vector<Timing> ms =
        TakeTurns({[&] { ok = RunTool(single) && ok; }, [&] { ok = RunTool(base) && ok; }}, 11);
    std::remove(job.out);
    if (!ok) {
      std::printf("%-36s the tool failed\n", job.label);
      continue;
    }
    // Amdahl: the same render in this process on one thread is the part that
    // threads shorten; the rest of the tool's time (its start, settings and
    // palette, the file made, written, synced and renamed, its exit) no
    // thread does. The speed-up if the render scaled perfectly:
    Renderer one(1, 0);
    const Scene& scene = job.dense ? kDense : kDefaultSettings;
    const double render = TakeTurns({[&] { one.Render(scene, 0); }}, 11)[0].fastest;
    const int threads = DefaultRenderThreads();
    const double rest = std::max(0.0, ms[0].fastest - render);
    std::printf(
        "%-36s --threads 1 %6.1f  default (%d) %6.1f  speed-up %.2fx; %.2fx"
        "  | render %5.1f, the rest %5.1f: at most %.2fx\n",
        job.label, ms[0].fastest, threads, ms[1].fastest, ms[0].fastest / ms[1].fastest,
        ms[0].median / ms[1].median, render, rest,
        ms[0].fastest / (rest + std::min(render, ms[0].fastest) / threads));
  }
  std::printf(
      "(render: the same view in this process on one thread; \"at most\": the tool's "
      "speed-up if the render scaled perfectly and the rest stayed)\n");
  std::remove(ini.c_str());
}

}  // namespace

int main() {
  const int processors = DefaultRenderThreads();
  std::printf("Render threads: %d processors in this process's affinity\n", processors);
  double worst = 1.0;
  ScalingTable(kDense, processors, worst);
  ScalingTable(kUnbalanced, processors, worst);
  std::printf("\nLowest efficiency (fastest runs) at any thread count above 1: %.2f\n", worst);
  GrainTable(processors);
  ToolTable();
  return 0;
}
