// The quorvane command-line tool: shared helpers of its commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/settings_text.h"
#include "base/types.h"
#include "render/image_pipeline.h"
#include "tools/cli_arguments.h"

namespace plumbing {
class StopOnSignals;
}

namespace cli {

// Reads at most limit bytes of path, which may also be a pipe or a device, so
// that an endless input ends too; complete tells whether the input ended
// within the limit. False when the file does not exist; a Failure naming the
// path and the reason when it cannot be read.
bool ReadInput(const std::string& path, std::size_t limit, std::string& bytes, bool& complete);

// Loads the settings as a face does: from --ini FILE when given (a missing
// file gives the defaults; one that cannot be read, or is larger than any
// settings file, is a Failure), else "qvrn.ini" in the Windows directory.
SaverSettings LoadSettingsFrom(const std::optional<std::string>& ini);
// Like the saver: the palette that "Palette Index" names, or the grey ramp when
// the file is missing or short or lacks it.
Palette LoadPaletteFrom(const std::optional<std::string>& palettes, int paletteIndex);

// Storage that is not zeroed first: the render writes every element before
// anything reads it, so its pages are touched once, by the render.
void* AllocatePages(std::size_t bytes);
void FreePages(void* pages);
template <typename T>
class Unfilled {
 public:
  Unfilled() = default;
  explicit Unfilled(std::size_t size)
      : data_(size > 0 ? static_cast<T*>(AllocatePages(size * sizeof(T))) : nullptr), size_(size) {}
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(T* p) const { FreePages(p); }
  };
  std::unique_ptr<T[], Free> data_;
  std::size_t size_ = 0;
};

// A view's pictures and scratch, held by the tool for one size. The pixel
// image is made only for a target that asks for one: an indexed picture is
// its indices and the palette.
struct Picture {
  Picture(int width, int height);
  RenderTarget Target(bool withPixels, bool withAntiAliasBuffer = false);

  int width;
  int height;
  Unfilled<std::uint8_t> indexImage;
  Unfilled<std::uint32_t> pixelImage;
  Unfilled<std::uint8_t> antiAliasBuffer;
  RenderScratch scratch;
};
// Gives scratch's renders the threads --threads asked for (0: one for each
// processor this process may run on).
void UseThreads(RenderScratch& scratch, int requested);
// What a picture of these settings shows.
FractalView ViewOf(const SaverSettings& settings);

// A Failure when a signal has asked the run to stop.
void ThrowIfStopped(const plumbing::StopOnSignals& stop);
// Runs a long command with the stop signals caught; whatever fails after a
// signal came (a blocked read or open returns early) says that it stopped.
int RunStoppable(const std::function<int(const plumbing::StopOnSignals&)>& command);

// A file a command reads, as the user named it: the option, or what the
// default file is, and its path.
struct NamedInput {
  std::string name;
  std::string path;
};
NamedInput SettingsInput(const std::optional<std::string>& ini);
NamedInput PalettesInput(const std::optional<std::string>& palettes);
// A Failure when the output is the same file as one of the inputs, which
// writing it would replace.
void RefuseOutputOverInputs(const char* option, const std::string& output,
                            const std::vector<NamedInput>& inputs);
// The bytes as the file at path, through plumbing::OutputFile.
void WriteFile(const std::string& path, const void* data, std::size_t size);

int SettingsCommand(Options& options);
int RenderCommand(Options& options);
int PalettesCommand(Options& options);
int MusicCommand(Options& options);
int SplashCommand(Options& options);
// The commands that need FluidSynth and FFmpeg; the Windows tool says it lacks them.
// The tool's command line as given, argv[0] first.
extern std::vector<std::string> programArguments;

int MusicWavCommand(const MusicRequest& request);
int VideoCommand(Options& options);

}  // namespace cli
