// quorvane-saver: the fractal on Linux, in a window of its own (SDL2) or in
// XScreenSaver's window (Xlib), with the music through FluidSynth. This file
// is the run: the command line, the files, and the loop that cycles the
// picture and feeds the music; the screens and the music live beside it.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/saver_timing.h"
#include "linux/music_feed.h"
#include "linux/picture.h"
#include "linux/saver_files.h"
#include "linux/saver_options.h"
#include "linux/sdl_screen.h"
#include "linux/x11_screen.h"
#include "music/synthesis.h"
#include "plumbing/default_paths.h"
#include "plumbing/output_file.h"
#include "plumbing/stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;
using saver::Say;

// The longest the loop sleeps, so that a signal or the end of a timed run is
// seen at once.
constexpr int kPollMs = 20;

// The audio file must not be one of the files the run reads: writing it
// would replace that input.
bool OutputIsAnInput(const saver::SaverOptions& options, const std::string& palettes) {
  const std::string& out = *options.audioFile;
  const std::optional<std::string> ini = options.ini ? options.ini : plumbing::UserSettingsPath();
  const std::pair<const char*, std::optional<std::string>> inputs[] = {
      {"--soundfont", options.soundfont ? *options.soundfont : std::string(kDefaultSoundfont)},
      {"--ini", ini},
      {"--palettes", palettes},
  };
  for (const auto& [option, path] : inputs) {
    if (path && plumbing::SameFile(out, *path)) {
      Say("--audio-file '" + out + "' is the file of " + option + "; it would replace it");
      return true;
    }
  }
  return false;
}

// The frames shown in the last second, for -fps.
class RateCounter {
 public:
  // The text to show when a second has passed, else nothing.
  std::optional<std::string> Frame(Clock::time_point now) {
    ++frames_;
    if (now - since_ < std::chrono::seconds(1)) return std::nullopt;
    const double seconds = std::chrono::duration<double>(now - since_).count();
    char text[32];
    std::snprintf(text, sizeof text, "FPS: %.1f", frames_ / seconds);
    frames_ = 0;
    since_ = now;
    return std::string(text);
  }

 private:
  Clock::time_point since_ = Clock::now();
  int frames_ = 0;
};

int Run(const saver::SaverOptions& options, const plumbing::StopOnSignals& stop) {
  std::vector<std::string> lines;
  SaverSettings settings = saver::LoadSettings(options.ini, lines);
  saver::ApplyOverrides(options, settings, lines);
  const std::string palettePath = saver::PaletteFilePath(options.palettes);
  const Palette palette = saver::LoadPalette(palettePath, settings.paletteIndex, lines);
  for (const std::string& line : lines) Say(line);

  saver::MusicFeed music;
  if (options.audioFile && !settings.mute) {
    if (OutputIsAnInput(options, palettePath)) return 1;
    if (!music.OpenFile(*options.audioFile, options.seconds)) return 1;
  }

  std::unique_ptr<saver::Screen> screen;
  if (options.surface == saver::Surface::foreignWindow) {
    auto x11 = std::make_unique<saver::X11Screen>();
    if (!x11->Open(options)) return 1;
    screen = std::move(x11);
  } else {
    auto sdl = std::make_unique<saver::SdlScreen>(options.surface == saver::Surface::fullScreen);
    if (!sdl->Open()) return 1;
    sdl->NoteFirstPosition();
    screen = std::move(sdl);
  }

  saver::Picture picture(settings, palette);
  const Clock::time_point start = Clock::now();
  int windowWidth = 0;
  int windowHeight = 0;
  bool saidTooLarge = false;
  // The picture at the window's size (or one that fits, stretched over it).
  const auto follow = [&] {
    int width = windowWidth;
    int height = windowHeight;
    screen->Size(width, height);
    if (width == windowWidth && height == windowHeight && picture.width() > 0) return;
    windowWidth = width;
    windowHeight = height;
    const saver::PictureSize size = saver::FitPicture(width, height);
    if ((size.width != width || size.height != height) && !saidTooLarge) {
      Say("the window (" + std::to_string(width) + "x" + std::to_string(height) +
          ") is larger than the saver draws; the picture is rendered at " +
          std::to_string(size.width) + "x" + std::to_string(size.height) + " and stretched");
      saidTooLarge = true;
    }
    picture.Render(size.width, size.height);
    screen->Show(picture);
  };
  // The picture first; the soundfont (which can take a second) after it.
  follow();
  music.Start(settings, options);

  const auto cycleInterval = std::chrono::milliseconds(CycleInterval(settings.redrawSpeed));
  Clock::time_point nextCycle = Clock::now() + cycleInterval;
  const std::optional<Clock::time_point> end =
      options.seconds ? std::optional(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(*options.seconds)))
                      : std::nullopt;
  RateCounter rate;
  bool ended = false;
  bool written = true;
  while (stop.Signal() == 0) {
    follow();
    const Clock::time_point now = Clock::now();
    if (now >= nextCycle) {
      screen->Cycle(picture);
      if (options.fps) {
        if (auto text = rate.Frame(now)) screen->ShowRate(*text);
      }
      nextCycle += cycleInterval;
      // Fallen far behind (a slow render): start the count afresh.
      if (nextCycle < now) nextCycle = now + cycleInterval;
    }
    const std::uint64_t elapsedMs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
    if (end && now >= *end) {
      ended = true;
      break;
    }
    written = music.WriteUntil(FrameAtMs(elapsedMs));
    if (!written) break;
    const auto untilCycle =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextCycle - Clock::now()).count();
    const int wait = static_cast<int>(std::clamp<long long>(untilCycle, 1, kPollMs));
    if (!screen->Pump(wait)) break;
  }
  // A timed run's file holds exactly the time asked for; one stopped by a
  // signal, the time it ran. Either way it is finished whole.
  if (ended) {
    written = music.WriteUntil(
        static_cast<std::uint64_t>(std::llround(*options.seconds * kSynthesisRate)));
  }
  return music.Close() && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> errors;
  const saver::SaverOptions options =
      saver::ParseOptions(arguments, std::getenv("XSCREENSAVER_WINDOW"), errors);
  // A command line that cannot be used as a whole runs nothing: one line,
  // and the usage after an option we do not know, as XScreenSaver's hacks do.
  if (!errors.empty()) {
    Say(errors.front());
    if (options.usage) std::fputs(saver::HelpText().c_str(), stderr);
    return 1;
  }
  if (options.help) {
    std::fputs(saver::HelpText().c_str(), stdout);
    return 0;
  }

  // Every signal that would end the process ends the run instead, through the
  // same path as input: the audio file is finished whole. Our handlers, not SDL's.
  const plumbing::StopOnSignals stop;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A file-size limit makes a write fail with its reason instead of killing the saver.
  std::signal(SIGXFSZ, SIG_IGN);
  if (SDL_Init(0) != 0) {
    Say(std::string("cannot start SDL: ") + SDL_GetError());
    return 1;
  }
  const int code = Run(options, stop);
  SDL_Quit();
  return code;
}
