#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "render/palette_file.h"
#include "render/settings_file.h"
#include "tools/cli.h"
#include "plumbing/output_file.h"
#include "plumbing/stop_signals.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/portable/ini_file.h"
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
namespace {

// A settings file holds ten short keys; anything near this size is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;
// The most of a palette file the tool reads for one palette: 65535 blocks.
constexpr std::size_t kMaxPaletteBytes = 64 << 20;

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::int32_t ReadLittleEndianCount(const std::string& bytes) {
  std::uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<unsigned char>(bytes[i]);
  return static_cast<std::int32_t>(count);
}

// "qvrn.ini" in the Windows directory (the current directory for the native tool).
std::string DefaultSettingsFile() {
  char directory[4096] = {};
  const std::size_t length = platform::WindowsDirectory(directory, sizeof directory);
  const std::string folder(directory, std::min(length, sizeof directory - 1));
  return (std::filesystem::path(folder) / kDefaultSettingsFile).string();
}

}  // namespace

#ifndef _WIN32
// Opened without waiting: a FIFO that no program writes to reads as empty at
// once instead of holding the command until a writer comes. Reads then block
// as usual while a writer is there.
std::FILE* OpenInput(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  const int flags = ::fcntl(descriptor, F_GETFL);
  std::FILE* file = nullptr;
  if (flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    file = ::fdopen(descriptor, "rb");
  }
  if (file == nullptr) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
  }
  return file;
}
#else
std::FILE* OpenInput(const std::string& path) { return std::fopen(path.c_str(), "rb"); }
#endif

bool ReadInput(const std::string& path, std::size_t limit, std::string& bytes, bool& complete) {
  bytes.clear();
  errno = 0;
  FileHandle file(OpenInput(path), &std::fclose);
  if (!file && errno == ENOENT) return false;
  const auto failed = [&path] {
    return Failure{"cannot read '" + path + "': " + std::strerror(errno ? errno : EIO)};
  };
  if (!file) throw failed();
  char buffer[65536];
  while (bytes.size() < limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit - bytes.size());
    const std::size_t got = std::fread(buffer, 1, wanted, file.get());
    bytes.append(buffer, got);
    if (got < wanted) break;
  }
  // A directory opens on some systems and fails only here.
  if (std::ferror(file.get())) throw failed();
  complete = bytes.size() < limit || std::fgetc(file.get()) == EOF;
  if (std::ferror(file.get())) throw failed();
  return true;
}

NamedInput SettingsInput(const std::optional<std::string>& ini) {
  if (ini) return {"--ini", *ini};
  return {"the settings file", DefaultSettingsFile()};
}

NamedInput PalettesInput(const std::optional<std::string>& palettes) {
  if (palettes) return {"--palettes", *palettes};
  return {"the palette file", DefaultPaletteFile()};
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
  SaverSettings settings;
  // The default file goes through the same bounded read as --ini FILE: the same
  // limit, and the same error for a file that exists but cannot be read.
  const std::string path = SettingsInput(ini).path;
  // One bounded read: a pipe gives its text once, and an endless stream ends.
  std::string text;
  bool complete = true;
  const bool exists = ReadInput(path, kMaxSettingsBytes, text, complete);
  if (!complete) throw Failure{"'" + path + "' is larger than any settings file (1 MiB)"};
  // A full path: the profile functions look a bare name up in the Windows directory.
  const std::string fileName = std::filesystem::absolute(path).string();
#ifdef _WIN32
  (void)exists;
  // The system's own profile functions, as the saver reads.
  ReadSettings(ProfileSettingsSource(kDefaultSection, fileName), settings);
#else
  // The same rules as the saver's profile functions, applied to the text read.
  const ini::TextProfile profile(exists ? text : std::string(), kDefaultSection);
  ReadSettings(SettingsSource{
      [&profile](const char* key, int defaultValue) { return profile.ReadInt(key, defaultValue); },
      [&profile](const char* key, const char* defaultValue) {
        return profile.ReadText(key, defaultValue);
      },
  }, settings);
#endif
  return settings;
}

std::string DefaultPaletteFile() {
#ifdef _WIN32
  return SystemPaletteFilePath();  // where the saver reads it
#else
  // Installed: bin/quorvane beside share/quorvane/palettes.bin; in a build
  // tree the file lies beside the tool.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "palettes.bin";
  self[length] = '\0';
  const std::filesystem::path directory = std::filesystem::path(self).parent_path();
  const std::filesystem::path installed =
      directory.parent_path() / "share" / "quorvane" / "palettes.bin";
  std::error_code error;
  if (std::filesystem::exists(installed, error)) return installed.string();
  return (directory / "palettes.bin").string();
#endif
}

Palette LoadPaletteFrom(const std::optional<std::string>& palettes, int index) {
  const std::string path = palettes ? *palettes : DefaultPaletteFile();
  // Only the bytes up to the wanted block, and never more than kMaxPaletteBytes,
  // so that an endless stream ends too.
  const unsigned long long wanted =
      index < 0 ? 4 : 4 + kPaletteBlockSize * (static_cast<unsigned long long>(index) + 1);
  const std::size_t limit =
      static_cast<std::size_t>(std::min<unsigned long long>(wanted, kMaxPaletteBytes));
  std::string bytes;
  bool complete = true;
  Palette palette = GreyPalette();
  if (!ReadInput(path, limit, bytes, complete)) return palette;
  // A count that already rules the index out gives the grey ramp, as in the
  // saver, however far the index lies.
  const std::int32_t count = bytes.size() >= 4 ? ReadLittleEndianCount(bytes) : 0;
  if (!complete && wanted > limit && index < count) {
    throw Failure{"'" + path + "': Palette Index " + std::to_string(index) +
                  " lies beyond the first 64 MiB, which is all the tool reads of a palette file"};
  }
  if (!ReadPaletteBlock(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), index,
                        palette)) {
    palette = GreyPalette();
  }
  return palette;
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
