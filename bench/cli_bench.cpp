// Speed of the whole jobs a user runs: the built tool started as a process,
// timed by the CPU it and its children use (user + system). A render to
// indices and to PNG at 1920 x 1080 and 3840 x 2160, and every algorithm at
// 1920 x 1080 with the widest kernels beside --isa scalar.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

double ChildrenCpuSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One run of the tool; the benchmark fails when the tool does.
bool RunTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), QUORVANE_TOOL);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, QUORVANE_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Tool(benchmark::State& state, std::vector<std::string> arguments) {
  for (auto _ : state) {
    const double before = ChildrenCpuSeconds();
    if (!RunTool(arguments)) {
      state.SkipWithError("the tool failed");
      return;
    }
    state.SetIterationTime(ChildrenCpuSeconds() - before);
  }
}

std::vector<std::string> Render(const char* size, const char* kind, int algorithm,
                                 const char* isa) {
  // The algorithm through a settings file of its own, the defaults otherwise.
  const std::string ini = "/tmp/quorvane_cli_bench_" + std::to_string(algorithm) + ".ini";
  if (FILE* file = std::fopen(ini.c_str(), "w")) {
    std::fprintf(file, "[Tessivar]\nColoring Algorithm=%d\n", algorithm);
    std::fclose(file);
  }
  std::vector<std::string> arguments = {"render", "--ini", ini, "--size", size, kind,
                                        std::string("/tmp/quorvane_cli_bench.out")};
  if (isa) arguments.insert(arguments.end(), {"--isa", isa});
  return arguments;
}

void Register(const std::string& name, std::vector<std::string> arguments, int repetitions) {
  benchmark::RegisterBenchmark(name.c_str(), Tool, arguments)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [label, size] : {std::pair{"1080p", "1920x1080"}, std::pair{"4K", "3840x2160"}}) {
    Register(std::string("cli/indices/") + label, Render(size, "--indices", 0, nullptr), 5);
    Register(std::string("cli/png/") + label, Render(size, "--png", 0, nullptr), 5);
  }
  for (int algorithm = 0; algorithm < 7; ++algorithm) {
    const std::string name = "cli/algorithm" + std::to_string(algorithm) + "/1080p/";
    Register(name + "widest", Render("1920x1080", "--indices", algorithm, nullptr), 3);
    Register(name + "scalar", Render("1920x1080", "--indices", algorithm, "scalar"), 3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
