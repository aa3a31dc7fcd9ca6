// Settings loaded from any INI text. Saving them, whether into a new file or
// into that same text, writes what loads back as the same settings text; a
// whole file, the extension keys with it, loads back as the very same view.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/settings_table.h"
#include "base/settings_text.h"
#include "platform/portable/ini_file.h"

namespace {

SaverSettings Load(const std::string& text) {
  const ini::TextProfile profile(text, kDefaultSection);
  SaverSettings settings;
  ReadSettings(
      SettingsSource{
          [&](const char* key, int defaultValue) { return profile.ReadInt(key, defaultValue); },
          [&](const char* key, const char* defaultValue) {
            return profile.ReadText(key, defaultValue);
          },
      },
      settings);
  return settings;
}

// The text of the keys saving writes, each on a line.
std::string Saved(SaverSettings settings) {
  std::string text = std::string("[") + kDefaultSection + "]\r\n";
  for (const SettingEntry& entry : SettingsForSave(settings)) {
    text += std::string(entry.key) + "=" + entry.value + "\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SaverSettings loaded = Load(text);
  const std::string saved = Saved(loaded);

  // Into a new file.
  if (Saved(Load(saved)) != saved) std::abort();

  // Into the text it came from, key by key, as saving over an existing file does.
  std::string rewritten = text;
  for (const SettingEntry& entry : SettingsForSave(loaded)) {
    ini::Replace(rewritten, kDefaultSection, entry.key, entry.value.c_str());
  }
  if (Saved(Load(rewritten)) != saved) std::abort();

  // A whole file: the exact view, where one is written, reads back bit for bit.
  std::string whole = saved;
  for (const SettingEntry& entry : ExtensionsForSave(loaded)) {
    whole += std::string(entry.key) + "=" + entry.value + "\r\n";
  }
  const ViewWindow& w = loaded.viewWindow;
  const ViewWindow back = Load(whole).viewWindow;
  const bool finite = std::isfinite(w.reMin) && std::isfinite(w.imMin) && std::isfinite(w.reMax) &&
                      std::isfinite(w.imMax);
  if (finite && std::memcmp(&back, &w, sizeof w) != 0) std::abort();
  return 0;
}
