// Speed of the tool's indexed PNG at 3840 x 2160 against its render: the
// default picture and the dense constant, each rendered a band at a time as
// the tool writes it, and the whole job (render, deflate, chunks) through the
// tool's writer and through zlib at the run-length strategy and its fastest
// general level. The summary gives CPU medians, the job's share over the
// render and the file's bytes. Repetitions are interleaved at random, so that
// a change in a shared machine's load falls on all alike.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The yardstick: an indexed PNG with its image data deflated by zlib, chunks
// of 64 KiB, to /dev/null.
std::size_t ZlibPng(const std::string& path, const FractalView& view, const Palette& palette,
                    int level, int strategy) {
  plumbing::OutputFile output(path);
  std::size_t idat = 0;
  const auto chunk = [&](const char* type, const unsigned char* data, std::size_t size) {
    unsigned char head[8] = {static_cast<unsigned char>(size >> 24),
                             static_cast<unsigned char>(size >> 16),
                             static_cast<unsigned char>(size >> 8),
                             static_cast<unsigned char>(size)};
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, static_cast<uInt>(size));
    const unsigned char tail[4] = {static_cast<unsigned char>(crc >> 24),
                                   static_cast<unsigned char>(crc >> 16),
                                   static_cast<unsigned char>(crc >> 8),
                                   static_cast<unsigned char>(crc)};
    output.Write(head, 8);
    output.Write(data, size);
    output.Write(tail, 4);
  };
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  output.Write(kSignature, sizeof kSignature);
  const unsigned char header[13] = {0, 0, kWidth >> 8, kWidth & 0xFF, 0, 0, kHeight >> 8,
                                    kHeight & 0xFF, 8, 3, 0, 0, 0};
  chunk("IHDR", header, sizeof header);
  unsigned char entries[3 * 256];
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) {
      entries[3 * i + k] = static_cast<unsigned char>(palette[i] >> (16 - 8 * k));
    }
  }
  chunk("PLTE", entries, sizeof entries);

  z_stream stream = {};
  deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy);
  std::vector<unsigned char> out(64 << 10);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const auto deflate = [&](const unsigned char* data, std::size_t size, int flush) {
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    do {
      result = ::deflate(&stream, flush);
      if (stream.avail_out == 0 || result == Z_STREAM_END) {
        const std::size_t full = out.size() - stream.avail_out;
        chunk("IDAT", out.data(), full);
        idat += full;
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
      }
    } while (flush == Z_FINISH ? result != Z_STREAM_END : stream.avail_in > 0);
  };
  RenderScratch scratch;
  std::vector<std::uint8_t> band(static_cast<std::size_t>(kBandRows) * kWidth);
  static const unsigned char kNoFilter = 0;
  Bands(view, scratch, band, [&](const std::uint8_t* row) {
    deflate(&kNoFilter, 1, Z_NO_FLUSH);
    deflate(row, kWidth, Z_NO_FLUSH);
  });
  deflate(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  chunk("IEND", nullptr, 0);
  output.Commit();
  return idat;
}

struct Job {
  const char* label;
  int level;     // zlib's; -1 for the tool's writer
  int strategy;  // zlib's
};
const Job kJobs[] = {{"tool writer", -1, 0},
                     {"zlib rle", 1, Z_RLE},
                     {"zlib level 1", 1, Z_DEFAULT_STRATEGY}};

// One whole job into path; the bytes of the file.
void PngJob(const std::string& path, const Picture& picture, const Job& job) {
  const FractalView view = ViewOf(picture);
  const Palette palette = GreyPalette();
  if (job.level >= 0) {
    ZlibPng(path, view, palette, job.level, job.strategy);
    return;
  }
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
  benchmark->UseManualTime()
      ->Iterations(1)
      ->Repetitions(15)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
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
  for (const Job& job : kJobs) {
    const std::string name = prefix + job.label;
    Settings(benchmark::RegisterBenchmark(name.c_str(), [picture, job, name](benchmark::State& state) {
      Timed(state, name, [&] { PngJob("/dev/null", picture, job); });
    }));
    const std::string sample = "/tmp/quorvane_png_bench.png";
    PngJob(sample, picture, job);
    bytes[name] = FileBytes(sample);
    std::remove(sample.c_str());
  }
}

void PrintSummary() {
  std::printf("\nIndexed PNG at %dx%d, median CPU ms (x: the job over its render), file bytes\n", kWidth,
              kHeight);
  std::printf("%-10s %-10s", "picture", "render");
  for (const Job& job : kJobs) std::printf(" %-30s", job.label);
  std::printf("\n");
  for (const Picture& picture : kPictures) {
    const std::string prefix = std::string("4K/") + picture.label + "/";
    const double render = Median(prefix + "render");
    std::printf("%-10s %-10.1f", picture.label, render);
    for (const Job& job : kJobs) {
      const double ms = Median(prefix + job.label);
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.1f (%.2fx) %zu B", ms, render > 0 ? ms / render : 0.0,
                    bytes[prefix + job.label]);
      std::printf(" %-30s", cell);
    }
    std::printf("\n");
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
