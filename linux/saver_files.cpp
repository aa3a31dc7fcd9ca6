/*
 * Turns the settings and palette files into values the saver can run with, even when a read goes
 * wrong. Plumbing does the reading and reports an outcome; the switches here only choose the line
 * that goes into the caller's errors, and the loaded value is returned either way. The loaders
 * print nothing themselves.
 */
#include "linux/saver_files.h"

#include <cstdio>

#include "plumbing/default_paths.h"
#include "plumbing/palette_read.h"
#include "plumbing/settings_read.h"

namespace saver {

// The line is passed as an argument, not as the format, so a % in a file name prints as it is.
void Say(const std::string& line) { std::fprintf(stderr, "quorvane-saver: %s\n", line.c_str()); }

SaverSettings LoadSettings(const std::optional<std::string>& path,
                           std::vector<std::string>& errors) {
  const std::optional<std::string> chosen = path ? path : plumbing::UserSettingsPath();
  if (!chosen) {
    errors.push_back("no home directory (HOME is unset and the user has none); using the defaults");
    return {};
  }
  const std::string& file = *chosen;
  const plumbing::SettingsLoad load = plumbing::LoadSettingsFile(file);
  switch (load.read) {
    case plumbing::SettingsRead::unreadable:
      errors.push_back("cannot read settings '" + file + "': " + load.why + "; using the defaults");
      break;
    case plumbing::SettingsRead::tooLarge:
      errors.push_back("'" + file +
                       "' is larger than any settings file (1 MiB); using the defaults");
      break;
    case plumbing::SettingsRead::loaded:
    case plumbing::SettingsRead::missing:
      break;
  }
  // Returned whatever the outcome, so the messages above rely on the reader leaving the defaults
  // here when it fails.
  return load.settings;
}

// Does not check that the file exists; LoadPalette reports a missing one.
std::string PaletteFilePath(const std::optional<std::string>& given) {
  return given ? *given : plumbing::DefaultPaletteFile();
}

Palette LoadPalette(const std::string& path, int paletteIndex, std::vector<std::string>& errors) {
  const plumbing::PaletteLoad load = plumbing::LoadPaletteFile(path, paletteIndex);
  switch (load.read) {
    case plumbing::PaletteRead::found:
      break;
    case plumbing::PaletteRead::missing:
      errors.push_back("no palette file '" + path + "'; showing the grey ramp");
      break;
    case plumbing::PaletteRead::unreadable:
      errors.push_back("cannot read '" + path + "': " + load.why + "; showing the grey ramp");
      break;
    case plumbing::PaletteRead::absent:
    case plumbing::PaletteRead::beyondLimit:  // all the saver says of a palette it cannot show
      errors.push_back("'" + path + "' has no palette " + std::to_string(paletteIndex) +
                       "; showing the grey ramp");
      break;
  }
  // On a failed read this has to hold the grey ramp the messages promise.
  return load.palette;
}

}  // namespace saver
