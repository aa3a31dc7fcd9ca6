// The settings file as every face but the Windows ones reads it: one bounded
// read, then the keys by the rules of the Windows profile functions.
#pragma once

#include <cstddef>
#include <string>

#include "base/settings_text.h"

namespace plumbing {

// A settings file holds ten short keys; anything near this size is not one.
inline constexpr std::size_t kMaxSettingsBytes = 1 << 20;

enum class SettingsRead {
  loaded,      // read (a file without the section or keys gives their defaults)
  missing,     // no such file: the defaults, which is no fault
  unreadable,  // it exists but cannot be read: the defaults, with the reason
  tooLarge,    // larger than kMaxSettingsBytes: the defaults
};

struct SettingsLoad {
  SaverSettings settings;  // the defaults unless loaded
  SettingsRead read = SettingsRead::loaded;
  std::string why;  // the system's reason when unreadable
};

// One bounded read of path (a file, a pipe or a device: a pipe gives its text
// once, an endless stream ends), then the keys by the profile functions'
// rules: the text's own on this machine, the system's profile functions on
// Windows, as the saver reads.
SettingsLoad LoadSettingsFile(const std::string& path);

}  // namespace plumbing
