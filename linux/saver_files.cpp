#include "linux/saver_files.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/portable/ini_file.h"
#include "render/palette_file.h"

namespace saver {
namespace {

// A settings file holds ten short keys; anything near this size is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// The most of a palette file read for one palette: 65535 blocks.
constexpr std::size_t kMaxPaletteBytes = 64 << 20;

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

enum class Read { ok, missing, failed };

// At most limit + 1 bytes of path, so that a pipe or an endless stream ends
// too and a caller sees when the input went past limit; why holds the
// system's reason of a failure.
Read ReadBounded(const std::string& path, std::size_t limit, std::string& bytes, std::string& why) {
  bytes.clear();
  errno = 0;
  FileHandle file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    if (errno == ENOENT) return Read::missing;
    why = std::strerror(errno ? errno : EIO);
    return Read::failed;
  }
  char buffer[65536];
  while (bytes.size() <= limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
    const std::size_t got = std::fread(buffer, 1, wanted, file.get());
    bytes.append(buffer, got);
    if (got < wanted) break;
  }
  // A directory opens and fails only here.
  if (std::ferror(file.get())) {
    why = std::strerror(errno ? errno : EIO);
    return Read::failed;
  }
  return Read::ok;
}

std::filesystem::path ProgramDirectory() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  self[length] = '\0';
  return std::filesystem::path(self).parent_path();
}

}  // namespace

void Say(const std::string& line) { std::fprintf(stderr, "quorvane-saver: %s\n", line.c_str()); }

std::optional<std::string> DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME or HOME is not a place for settings: it would
  // name a file in whatever directory the saver was started from.
  std::filesystem::path base;
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* entry = getpwuid(getuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::nullopt;
    base = std::filesystem::path(home) / ".config";
  }
  return (base / "quorvane" / kDefaultSettingsFile).string();
}

SaverSettings LoadSettings(const std::optional<std::string>& path,
                           std::vector<std::string>& errors) {
  SaverSettings settings;
  const std::optional<std::string> chosen = path ? path : DefaultSettingsPath();
  if (!chosen) {
    errors.push_back("no home directory (HOME is unset and the user has none); using the defaults");
    return settings;
  }
  const std::string& file = *chosen;
  std::string text;
  std::string why;
  const Read read = ReadBounded(file, kMaxSettingsBytes, text, why);
  if (read == Read::missing) return settings;
  if (read == Read::failed) {
    errors.push_back("cannot read settings '" + file + "': " + why + "; using the defaults");
    return settings;
  }
  if (text.size() > kMaxSettingsBytes) {
    errors.push_back("'" + file + "' is larger than any settings file (1 MiB); using the defaults");
    return settings;
  }
  const ini::TextProfile profile(std::move(text), kDefaultSection);
  ReadSettings(SettingsSource{
                   [&profile](const char* key, int defaultValue) {
                     return profile.ReadInt(key, defaultValue);
                   },
                   [&profile](const char* key, const char* defaultValue) {
                     return profile.ReadText(key, defaultValue);
                   },
               },
               settings);
  return settings;
}

std::string PaletteFilePath(const std::optional<std::string>& given) {
  if (given) return *given;
  const std::filesystem::path directory = ProgramDirectory();
  const std::filesystem::path installed =
      directory.parent_path() / "share" / "quorvane" / "palettes.bin";
  std::error_code error;
  if (std::filesystem::exists(installed, error)) return installed.string();
  return (directory / "palettes.bin").string();
}

Palette LoadPalette(const std::string& path, int paletteIndex, std::vector<std::string>& errors) {
  // Only the bytes up to the wanted block.
  const std::size_t wanted = std::min<std::size_t>(
      4 + kPaletteBlockSize * (static_cast<std::size_t>(std::max(paletteIndex, 0)) + 1),
      kMaxPaletteBytes);
  std::string bytes;
  std::string why;
  const Read read = ReadBounded(path, wanted, bytes, why);
  Palette palette;
  if (read == Read::ok && ReadPaletteBlock(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           std::min(bytes.size(), wanted), paletteIndex, palette)) {
    return palette;
  }
  if (read == Read::missing) {
    errors.push_back("no palette file '" + path + "'; showing the grey ramp");
  } else if (read == Read::failed) {
    errors.push_back("cannot read '" + path + "': " + why + "; showing the grey ramp");
  } else {
    errors.push_back("'" + path + "' has no palette " + std::to_string(paletteIndex) +
                     "; showing the grey ramp");
  }
  return GreyPalette();
}

}  // namespace saver
