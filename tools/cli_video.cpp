// quorvane video: a film of the cycling picture with the fractal music.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/saver_timing.h"
#include "music/performance.h"
#include "plumbing/output_file.h"
#include "plumbing/stop_signals.h"
#include "render/image_pipeline.h"
#include "tools/cli.h"
#include "tools/cli_sound.h"
#include "tools/video_encoder.h"
#include "tools/video_plan.h"

namespace cli {
namespace {

// "frame 120/845  61.3 fps  0:11 left", redrawn in place at most 4 times a second.
class Progress {
 public:
  // Draws only when stderr is a terminal, so a log or a pipe gets no half-drawn lines.
  explicit Progress(std::uint64_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
  void Update(std::uint64_t done) {
    if (!shown_) return;
    const auto now = Clock::now();
    // The last frame passes whatever the time, so the line ends on the full count and gets its
    // newline.
    if (done < total_ && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? done / seconds : 0;
    // The rate is the average since the start, not the current one: 300 of 900 frames after 5 s is
    // 60 fps, so 600 / 60 + 0.5 cuts to 10 and shows as 0:10.
    const long long left = fps > 0 ? static_cast<long long>((total_ - done) / fps + 0.5) : 0;
    std::fprintf(stderr, "\rframe %llu/%llu  %.1f fps  %lld:%02lld left ",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 fps, left / 60, left % 60);
    if (done == total_) std::fputc('\n', stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::uint64_t total_;
  bool shown_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_{};
};

// Settles what can be refused from the request, settings, palette and soundfont before the output
// is opened. Then one picture is rendered and re-coloured for each frame, with that frame's share
// of the music added after it.
int MakeFilm(const VideoRequest& request, const plumbing::StopOnSignals& stop) {
  const VideoFormat& format = *VideoFormatFor(request.out, request.lossless);
  // 4:2:0 keeps one colour sample for each 2 x 2 pixels, so an odd side has no whole sample.
  // Clearing the lowest bit suggests the next size down: 1921x1081 gives 1920x1080.
  if (format.yuv420 && (request.width % 2 != 0 || request.height % 2 != 0)) {
    throw Failure{std::string(format.videoName) + " films need an even width and height, not " +
                  std::to_string(request.width) + "x" + std::to_string(request.height) + " (try " +
                  std::to_string(request.width & ~1) + "x" + std::to_string(request.height & ~1) +
                  ")"};
  }
  if (!EncoderTakesSize(format, request.width, request.height)) {
    const FilmSize fits = LargestEncodableSize(format, request.width, request.height);
    throw Failure{"a film of " + std::to_string(request.width) + "x" +
                  std::to_string(request.height) + " is larger than the " + format.videoName +
                  " encoder takes" +
                  (format.maxSide > 0 ? " (" + std::to_string(format.maxSide) + " a side at most)"
                                      : std::string()) +
                  "; " + std::to_string(fits.width) + "x" + std::to_string(fits.height) +
                  " fits, the same shape"};
  }
  // The soundfont counts even for a muted film, since the settings that hold the mute are not
  // loaded yet.
  RefuseOutputOverInputs("--out", request.out,
                         {SettingsInput(request.ini), PalettesInput(request.palettes),
                          SoundfontInput(request.soundfont)});
  const SaverSettings settings = LoadSettingsFrom(request.ini);
  const std::uint64_t interval = CycleInterval(settings.redrawSpeed);
  // Without a given length the film is one whole palette loop, so its end meets its beginning: at
  // 40 ms a step, 256 steps make 10240 ms.
  const std::uint64_t ms = request.milliseconds ? static_cast<std::uint64_t>(*request.milliseconds)
                                                : kPaletteLoopSteps * interval;
  if (ms > static_cast<std::uint64_t>(kMaxFilmMs)) {
    throw Failure{"one palette loop at Redraw Speed " + std::to_string(settings.redrawSpeed) +
                  " lasts longer than a film can be (a day); choose --seconds"};
  }
  const auto fps = static_cast<std::uint64_t>(request.fps);
  const std::uint64_t frames = FilmFrameCount(ms, fps);
  const bool withSound = !settings.mute;
  const long long tempo = settings.masterTempo;
  // The tempo is a divisor below and is cast to unsigned, so zero or less must stop here. A muted
  // film never uses it.
  if (withSound && tempo <= 0) {
    throw Failure{"Master Tempo " + std::to_string(tempo) +
                  " is no interval to play the music at (expected a positive number of ms)"};
  }

  const Palette palette = LoadPaletteFrom(request.palettes, settings.paletteIndex);
  std::unique_ptr<Synthesizer> synthesizer;
  if (withSound) synthesizer = OpenSynthesizer(request.soundfont);
  plumbing::OutputFile output(request.out);
  VideoEncoder encoder(output, format, request.width, request.height, request.fps, withSound,
                       kSynthesisRate);

  std::unique_ptr<MusicPerformance> music;
  if (withSound) {
    // Every tick that starts within the film: tick T at T x tempo ms < frames / fps s.
    const auto tempoMs = static_cast<std::uint64_t>(tempo);
    // Rounded up, because a tick that starts just before the end still counts. At 30 fps and 250
    // ms, 90 frames give 12 ticks, the last at 2750 ms; 91 frames give 13, as the tick at 3000 ms
    // now falls inside.
    const std::uint64_t ticks = (frames * 1000 + fps * tempoMs - 1) / (fps * tempoMs);
    music =
        std::make_unique<MusicPerformance>(*synthesizer, settings.instrument, settings.viewWindow,
                                           settings.juliaConstant, tempoMs, ticks);
  }
  std::vector<std::int16_t> sound;

  Progress progress(frames);
  // Rendered once, then only cycled; the film reads the pixel image in place.
  Picture picture(request.width, request.height);
  UseThreads(picture.scratch, request.threads);
  RenderPicture(ViewOf(settings), palette, RenderMode::plain, picture.Target(true),
                picture.scratch);
  // Stays valid for the whole loop only because the picture is re-coloured in place: nothing there
  // may resize the pixel image.
  const std::uint32_t* pixels = picture.pixelImage.data();
  std::uint64_t stepsShown = 0;
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    ThrowIfStopped(stop);
    // Counted from the start of the film rather than added up frame by frame, so rounding cannot
    // pile up.
    const std::uint64_t steps = CycleStepsAtFrame(frame, fps, interval);
    // 256 steps bring every colour back: only the remainder changes the picture.
    const int newSteps = static_cast<int>((steps - stepsShown) % kPaletteLoopSteps);
    // One pass moves every index by all the new steps at once.
    CyclePixels(picture.indexImage.data(), picture.pixelImage.data(), picture.pixelImage.size(),
                settings.cycleForward ? newSteps : -newSteps, palette, nullptr);
    // The full total, not its remainder: from 250 to 510 is 260 steps, which moves the picture by
    // 4.
    stepsShown = steps;
    // The flag marks a picture equal to the one before it; the first frame has none before it, so
    // it is never marked.
    encoder.AddFrame(pixels, frame > 0 && newSteps == 0);
    if (music) {
      // The target is a running total too, so a frame rate that does not divide the sample rate
      // varies the count per picture instead of letting sound and picture drift apart.
      const std::uint64_t until = AudioFramesBefore(frame + 1, fps, kSynthesisRate);
      const int count = static_cast<int>(until - music->FramesDone());
      sound.resize(static_cast<std::size_t>(count) * kSynthesisChannels);
      music->Render(sound.data(), count);
      encoder.AddSound(sound.data(), count);
    }
    progress.Update(frame + 1);
  }
  // The commit must follow the encoder's finish; a stop or an error on the way leaves by exception
  // and never reaches it.
  encoder.Finish();
  output.Commit();
  return 0;
}

}  // namespace

// Arguments are parsed before signals are watched. An exception out of the film is reported as the
// stop if a signal has arrived by then.
int VideoCommand(Options& options) {
  const VideoRequest request = ParseVideoArguments(options);
  return RunStoppable(
      [&request](const plumbing::StopOnSignals& stop) { return MakeFilm(request, stop); });
}

}  // namespace cli
