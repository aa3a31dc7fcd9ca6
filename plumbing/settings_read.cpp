#include "plumbing/settings_read.h"

#include <filesystem>

#include "files/input_file.h"
#include "plumbing/settings_file.h"

namespace plumbing {

SettingsLoad LoadSettingsFile(const std::string& path) {
  SettingsLoad load;
  const files::BoundedRead input = files::ReadBounded(path, kMaxSettingsBytes);
  if (input.status == files::ReadStatus::failed) {
    load.read = SettingsRead::unreadable;
    load.why = input.why;
    return load;
  }
  if (!input.complete) {
    load.read = SettingsRead::tooLarge;
    return load;
  }
  if (input.status == files::ReadStatus::missing) {
    load.read = SettingsRead::missing;
    return load;
  }
#ifdef _WIN32
  // The system's own profile functions, as the saver reads; a full path,
  // since they look a bare name up in the Windows directory.
  ReadSettings(ProfileSettingsSource(kDefaultSection, std::filesystem::absolute(path).string()),
               load.settings);
#else
  // The same rules as the saver's profile functions, applied to the text read
  // (a pipe gives it only once).
  ReadSettings(TextSettingsSource(input.bytes), load.settings);
#endif
  return load;
}

}  // namespace plumbing
