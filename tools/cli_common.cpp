#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "saver/palette_file.h"
#include "saver/settings.h"
#include "tools/cli.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace cli {

bool Options::Flag(const char* name) {
  if (Done() || args_[at_] != name) return false;
  ++at_;
  return true;
}

std::optional<std::string> Options::Value(const char* name) {
  if (Done() || args_[at_] != name) return std::nullopt;
  if (at_ + 1 >= args_.size()) throw Failure{std::string(name) + " needs a value"};
  at_ += 2;
  return args_[at_ - 1];
}

void Options::Unknown() const {
  throw Failure{"unexpected argument '" + args_[at_] + "' (try quorvane --help)"};
}

std::string Options::Positional() {
  if (Done()) throw Failure{"missing argument (try quorvane --help)"};
  return args_[at_++];
}

long long ParseInteger(const std::string& text, const char* what) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE) {
    throw Failure{std::string("bad ") + what + " '" + text + "': expected an integer"};
  }
  return value;
}

void ParseSize(const std::string& text, int& width, int& height) {
  constexpr long long kMaxSide = 32768;
  constexpr long long kMaxPixels = 1LL << 28;
  const std::size_t x = text.find('x');
  const Failure bad{"bad size '" + text + "': expected WxH, e.g. 640x480"};
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) throw bad;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9')) throw bad;
  }
  const long long w = ParseInteger(text.substr(0, x), "width");
  const long long h = ParseInteger(text.substr(x + 1), "height");
  if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
    throw Failure{"size '" + text + "' is too large (at most 32768 a side, 2^28 pixels)"};
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

void LoadSettingsFrom(const std::optional<std::string>& ini) {
  settingsSection = kDefaultSection;
  // A full path: the profile functions look a bare name up in the Windows directory.
  settingsFileName = ini ? std::filesystem::absolute(*ini).string() : kDefaultSettingsFile;
  LoadSettings();
}

std::string DefaultPaletteFile() {
#ifdef _WIN32
  return paletteFilePath;  // where the saver reads it
#else
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "palettes.bin";
  self[length] = '\0';
  return (std::filesystem::path(self).parent_path() / "palettes.bin").string();
#endif
}

Palette LoadPaletteFrom(const std::optional<std::string>& palettes) {
  Palette palette;
  const std::string path = palettes ? *palettes : DefaultPaletteFile();
  if (!ReadPaletteBlock(path.c_str(), saverSettings.paletteIndex, palette)) palette = GreyPalette();
  return palette;
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) throw Failure{"cannot write '" + path + "'"};
  const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
  if (!written || std::fclose(file.release()) != 0) throw Failure{"cannot write '" + path + "'"};
}

void WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) throw Failure{"cannot write an empty picture as PNG"};
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  std::size_t at = 0;
  for (int row = height - 1; row >= 0; --row) {
    const std::uint32_t* line = pixels + static_cast<std::size_t>(row) * width;
    for (int col = 0; col < width; ++col) {
      rgb[at++] = static_cast<unsigned char>(line[col] >> 16);
      rgb[at++] = static_cast<unsigned char>(line[col] >> 8);
      rgb[at++] = static_cast<unsigned char>(line[col]);
    }
  }
  std::vector<unsigned char> png;
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data),
                static_cast<unsigned char*>(data) + size);
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3)) {
    throw Failure{"cannot encode '" + path + "' as PNG"};
  }
  WriteFile(path, png.data(), png.size());
}

}  // namespace cli
