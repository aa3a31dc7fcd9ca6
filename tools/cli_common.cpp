#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "files/input_file.h"
#include "plumbing/default_paths.h"
#include "plumbing/output_file.h"
#include "plumbing/palette_read.h"
#include "plumbing/settings_read.h"
#include "plumbing/stop_signals.h"
#include "tools/cli.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace cli {

using plumbing::OutputFile;

// Pictures of 1 MiB and more on Linux in huge pages where the system gives
// them: one page fault for each 2 MiB the render first writes instead of one
// for each 4 KiB, which costs more than the render itself on some machines
// (a 1920 x 1080 index image in 4 KiB pages takes 500 faults). A picture a
// little over one huge page ends in a part of a second one.
void* AllocatePages(std::size_t bytes) {
#if defined(__linux__)
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes >= kHugePage / 2) {
    if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* pages = std::aligned_alloc(kHugePage, rounded);
    if (!pages) throw std::bad_alloc();
    madvise(pages, rounded, MADV_HUGEPAGE);
    return pages;
  }
#endif
  void* pages = std::malloc(bytes);
  if (!pages) throw std::bad_alloc();
  return pages;
}

void FreePages(void* pages) { std::free(pages); }

bool ReadInput(const std::string& path, std::size_t limit, std::string& bytes, bool& complete) {
  files::BoundedRead input = files::ReadBounded(path, limit);
  if (input.status == files::ReadStatus::missing) return false;
  if (input.status == files::ReadStatus::failed) {
    throw Failure{"cannot read '" + path + "': " + input.why};
  }
  bytes = std::move(input.bytes);
  complete = input.complete;
  return true;
}

NamedInput SettingsInput(const std::optional<std::string>& ini) {
  if (ini) return {"--ini", *ini};
  return {"the settings file", plumbing::ProfileSettingsPath()};
}

NamedInput PalettesInput(const std::optional<std::string>& palettes) {
  if (palettes) return {"--palettes", *palettes};
  return {"the palette file", plumbing::DefaultPaletteFile()};
}

void RefuseOutputOverInputs(const char* option, const std::string& output,
                            const std::vector<NamedInput>& inputs) {
  for (const NamedInput& input : inputs) {
    if (plumbing::SameFile(output, input.path)) {
      throw Failure{std::string(option) + " '" + output + "' is the same file as " + input.name +
                    (input.name.rfind("--", 0) == 0 ? "" : " '" + input.path + "'") +
                    ", which it would replace"};
    }
  }
}

SaverSettings LoadSettingsFrom(const std::optional<std::string>& ini) {
  // The default file goes through the same bounded read as --ini FILE: the same
  // limit, and the same error for a file that exists but cannot be read.
  const std::string path = SettingsInput(ini).path;
  plumbing::SettingsLoad load = plumbing::LoadSettingsFile(path);
  if (load.read == plumbing::SettingsRead::unreadable) {
    throw Failure{"cannot read '" + path + "': " + load.why};
  }
  if (load.read == plumbing::SettingsRead::tooLarge) {
    throw Failure{"'" + path + "' is larger than any settings file (1 MiB)"};
  }
  return load.settings;
}

Palette LoadPaletteFrom(const std::optional<std::string>& palettes, int index) {
  const std::string path = palettes ? *palettes : plumbing::DefaultPaletteFile();
  // Like the saver, a missing, short or unfit file gives the grey ramp.
  plumbing::PaletteLoad load = plumbing::LoadPaletteFile(path, index);
  if (load.read == plumbing::PaletteRead::unreadable) {
    throw Failure{"cannot read '" + path + "': " + load.why};
  }
  if (load.read == plumbing::PaletteRead::beyondLimit) {
    throw Failure{"'" + path + "': Palette Index " + std::to_string(index) +
                  " lies beyond the first 64 MiB, which is all the tool reads of a palette file"};
  }
  return load.palette;
}

Picture::Picture(int width, int height)
    : width(width), height(height), indexImage(PixelCount(width, height)) {}

RenderTarget Picture::Target(bool withPixels, bool withAntiAliasBuffer) {
  const std::size_t count = PixelCount(width, height);
  if (withPixels && pixelImage.size() != count) pixelImage = Unfilled<std::uint32_t>(count);
  if (withAntiAliasBuffer && antiAliasBuffer.size() != 4 * count) {
    antiAliasBuffer = Unfilled<std::uint8_t>(4 * count);
  }
  return {width, height, indexImage.data(), withPixels ? pixelImage.data() : nullptr,
          withAntiAliasBuffer ? antiAliasBuffer.data() : nullptr};
}

void UseThreads(RenderScratch& scratch, int requested) {
  SetRenderThreads(scratch, requested > 0 ? requested : DefaultRenderThreads());
}

FractalView ViewOf(const SaverSettings& settings) {
  return {settings.viewWindow, settings.juliaConstant, settings.cycleOffset,
          settings.coloringAlgorithm};
}

void ThrowIfStopped(const plumbing::StopOnSignals& stop) {
  if (const int signal = stop.Signal(); signal != 0) {
    throw Failure{"stopped by signal " + std::to_string(signal) + "; nothing written"};
  }
}

int RunStoppable(const std::function<int(const plumbing::StopOnSignals&)>& command) {
  const plumbing::StopOnSignals stop;
  try {
    return command(stop);
  } catch (...) {
    ThrowIfStopped(stop);
    throw;
  }
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  OutputFile file(path);
  file.Write(data, size);
  file.Commit();
}

}  // namespace cli
