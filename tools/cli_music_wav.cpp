// quorvane music --wav: the saver's fractal music synthesized into a WAV file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "music/performance.h"
#include "music/synthesis.h"
#include "music/wav_writer.h"
#include "plumbing/output_file.h"
#include "plumbing/stop_signals.h"
#include "tools/cli.h"
#include "tools/cli_sound.h"

namespace cli {
namespace {

// The last notes may ring this long after the last tick, no longer.
constexpr int kMaxReleaseFrames = 2 * kSynthesisRate;
constexpr int kChunkFrames = 4096;
// The release is cut where it falls silent, to within this many frames.
constexpr int kReleaseChunkFrames = kSynthesisRate / 100;
// The most music a WAV file holds with its release after it.
constexpr std::uint64_t kMaxMusicFrames = kMaxWavDataBytes / kWavFrameBytes - kMaxReleaseFrames;

int WriteWav(const MusicRequest& request, const plumbing::StopOnSignals& stop) {
  const std::string& path = *request.wavFile;
  RefuseOutputOverInputs("--wav", path,
                         {SettingsInput(request.ini), SoundfontInput(request.soundfont)});
  // Like the MIDI export, whatever "Mute" says: the music the saver would play.
  const SaverSettings settings = LoadSettingsFrom(request.ini);
  const long long tempo = settings.masterTempo;
  if (tempo <= 0) {
    throw Failure{"Master Tempo " + std::to_string(tempo) +
                  " is no interval to export (expected a positive number of ms)"};
  }
  const auto ticks = static_cast<std::uint64_t>(request.ticks);
  const std::optional<std::uint64_t> end =
      EndFrameWithin(ticks, static_cast<std::uint64_t>(tempo), kMaxMusicFrames);
  if (!end) {
    throw Failure{std::to_string(ticks) + " ticks of " + std::to_string(tempo) +
                  " ms are too long for a WAV file (at most 4 GiB, about 6.7 hours)"};
  }
  const std::uint64_t musicFrames = *end;
  const std::unique_ptr<Synthesizer> synthesizer = OpenSynthesizer(request.soundfont);
  plumbing::OutputFile output(path);
  const auto cannotWrite = [&output, &path] {
    const std::string reason = output.Error();
    return Failure{"cannot write '" + path +
                   "': " + (reason.empty() ? std::string("the sound outgrew its header") : reason)};
  };
  const WavSink sink = {[&output](const void* data, std::size_t size) {
                          output.Write(data, size);
                          return output.Error().empty();
                        },
                        [&output](std::uint64_t offset) { return output.Seek(offset); }};
  // A pipe or a device cannot go back to the header: its sizes are given at
  // once, and the release is always its longest, silence after the last note.
  const bool stream = !output.Seekable();
  WavWriter wav =
      stream ? WavWriter(sink, kSynthesisRate, (musicFrames + kMaxReleaseFrames) * kWavFrameBytes)
             : WavWriter(sink, kSynthesisRate);
  MusicPerformance performance(*synthesizer, settings.instrument, settings.viewWindow,
                               settings.juliaConstant, static_cast<std::uint64_t>(tempo), ticks);
  std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkFrames) * kSynthesisChannels);
  while (performance.FramesDone() < musicFrames) {
    ThrowIfStopped(stop);
    const int frames = static_cast<int>(
        std::min<std::uint64_t>(kChunkFrames, musicFrames - performance.FramesDone()));
    performance.Render(chunk.data(), frames);
    if (!wav.Write(chunk.data(), frames)) throw cannotWrite();
  }
  // The release: every note let go, rendered until it is silent or 2 s long.
  synthesizer->ReleaseAll();
  for (int released = 0; released < kMaxReleaseFrames; released += kReleaseChunkFrames) {
    ThrowIfStopped(stop);
    performance.Render(chunk.data(), kReleaseChunkFrames);
    const bool silent = std::all_of(chunk.begin(), chunk.begin() + kReleaseChunkFrames * 2,
                                    [](std::int16_t s) { return s == 0; });
    // Voices fading below the last bit may still count as active: silence ends it.
    if (silent && !stream) break;
    if (!wav.Write(chunk.data(), kReleaseChunkFrames)) throw cannotWrite();
  }
  if (!wav.Finish()) throw cannotWrite();
  output.Commit();
  return 0;
}

}  // namespace

std::unique_ptr<Synthesizer> OpenSynthesizer(const std::optional<std::string>& soundfont) {
  std::string error;
  auto synthesizer = Synthesizer::Open(soundfont ? *soundfont : kDefaultSoundfont, error);
  if (!synthesizer) throw Failure{error};
  return synthesizer;
}

NamedInput SoundfontInput(const std::optional<std::string>& soundfont) {
  if (soundfont) return {"--soundfont", *soundfont};
  return {"the soundfont", kDefaultSoundfont};
}

int MusicWavCommand(const MusicRequest& request) {
  return RunStoppable(
      [&request](const plumbing::StopOnSignals& stop) { return WriteWav(request, stop); });
}

}  // namespace cli
