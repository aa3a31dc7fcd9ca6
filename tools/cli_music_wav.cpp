// quorvane music --wav: the saver's fractal music synthesized into a WAV file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "music/performance.h"
#include "music/synthesis.h"
#include "music/wav_writer.h"
#include "tools/atomic_output.h"
#include "tools/cli.h"
#include "tools/cli_sound.h"
#include "plumbing/stop_signals.h"

namespace cli {
namespace {

// The last notes may ring this long after the last tick, no longer.
constexpr int kMaxReleaseFrames = 2 * kSynthesisRate;
constexpr int kChunkFrames = 4096;
// The release is cut where it falls silent, to within this many frames.
constexpr int kReleaseChunkFrames = kSynthesisRate / 100;

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

}  // namespace

std::unique_ptr<Synthesizer> OpenSynthesizer(const std::optional<std::string>& soundfont) {
  std::string error;
  auto synthesizer = Synthesizer::Open(soundfont ? *soundfont : kDefaultSoundfont, error);
  if (!synthesizer) throw Failure{error};
  return synthesizer;
}

int MusicWavCommand(const MusicRequest& request) {
  const plumbing::StopOnSignals stop;
  // Like the MIDI export, whatever "Mute" says: the music the saver would play.
  const SaverSettings settings = LoadSettingsFrom(request.ini);
  const long long tempo = settings.masterTempo;
  if (tempo <= 0) {
    throw Failure{"Master Tempo " + std::to_string(tempo) +
                  " is no interval to export (expected a positive number of ms)"};
  }
  const auto ticks = static_cast<std::uint64_t>(request.ticks);
  const std::uint64_t musicFrames = FrameAtMs(ticks * static_cast<std::uint64_t>(tempo));
  if ((musicFrames + kMaxReleaseFrames) * kWavFrameBytes > kMaxWavDataBytes) {
    throw Failure{std::to_string(ticks) + " ticks of " + std::to_string(tempo) +
                  " ms are too long for a WAV file (at most 4 GiB, about 6.7 hours)"};
  }
  const std::unique_ptr<Synthesizer> synthesizer = OpenSynthesizer(request.soundfont);
  AtomicOutput output(*request.wavFile);
  FileHandle file(std::fopen(output.Path().c_str(), "wb"), &std::fclose);
  const Failure cannotWrite{"cannot write '" + *request.wavFile + "'"};
  if (!file) throw cannotWrite;

  WavWriter wav(file.get(), kSynthesisRate);
  MusicPerformance performance(*synthesizer, settings.instrument, settings.viewWindow,
                               settings.juliaConstant, static_cast<std::uint64_t>(tempo), ticks);
  std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkFrames) * kSynthesisChannels);
  while (performance.FramesDone() < musicFrames) {
    ThrowIfStopped(stop);
    const int frames = static_cast<int>(
        std::min<std::uint64_t>(kChunkFrames, musicFrames - performance.FramesDone()));
    performance.Render(chunk.data(), frames);
    if (!wav.Write(chunk.data(), frames)) throw cannotWrite;
  }
  // The release: every note let go, rendered until it is silent or 2 s long.
  synthesizer->ReleaseAll();
  for (int released = 0; released < kMaxReleaseFrames; released += kReleaseChunkFrames) {
    performance.Render(chunk.data(), kReleaseChunkFrames);
    const bool silent = std::all_of(chunk.begin(), chunk.begin() + kReleaseChunkFrames * 2,
                                    [](std::int16_t s) { return s == 0; });
    // Voices fading below the last bit may still count as active: silence ends it.
    if (silent) break;
    if (!wav.Write(chunk.data(), kReleaseChunkFrames)) throw cannotWrite;
  }
  if (!wav.Finish() || std::fclose(file.release()) != 0) throw cannotWrite;
  output.Commit();
  return 0;
}

}  // namespace cli
