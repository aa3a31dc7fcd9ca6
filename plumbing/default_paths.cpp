/*
 * Works out where the palette file and the settings files belong, by different rules on Windows
 * and elsewhere. Off Windows, the palette is sought relative to the running program, and the
 * user's settings path comes from the environment, with the password database as the last resort.
 * A returned path need not name an existing file.
 */
#include "plumbing/default_paths.h"

#include <cstdlib>
#include <system_error>

#include "base/settings_text.h"
#include "plumbing/windows_directory.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace plumbing {

std::optional<std::filesystem::path> ProgramPath() {
#ifdef _WIN32
  return std::nullopt;  // no face on Windows looks for files beside itself
#else
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) return std::nullopt;
  return self;
#endif
}

std::string DefaultPaletteFile() {
#ifdef _WIN32
  return SystemPaletteFilePath();
#else
  const std::optional<std::filesystem::path> self = ProgramPath();
  if (!self) return "palettes.bin";
  const std::filesystem::path directory = self->parent_path();
  // For /usr/bin/tool this lies in the share directory under /usr. If it is not there, the path
  // beside the program is returned without a test.
  const std::filesystem::path installed =
      directory.parent_path() / "share" / "quorvane" / "palettes.bin";
  std::error_code error;
  if (std::filesystem::exists(installed, error)) return installed.string();
  return (directory / "palettes.bin").string();
#endif
}

std::string ProfileSettingsPath() { return WindowsDirectoryFile(kDefaultSettingsFile); }

std::optional<std::string> UserSettingsPath() {
#ifdef _WIN32
  return std::nullopt;
#else
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME or HOME is not a place for settings: it would
  // name a file in whatever directory the saver was started from.
  std::filesystem::path base;
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      // The entry lives in storage that a later lookup may overwrite, so its path is copied into
      // base before anything else is asked.
      const passwd* entry = getpwuid(getuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::nullopt;
    base = std::filesystem::path(home) / ".config";
  }
  return (base / "quorvane" / kDefaultSettingsFile).string();
#endif
}

}  // namespace plumbing
