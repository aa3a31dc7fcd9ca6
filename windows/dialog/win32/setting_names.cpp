/*
 * Reads two string resources into stack buffers and assigns each to its settings global only when
 * LoadStringA reports at least one character.
 */
#include "windows/dialog/win32/setting_names.h"

#include "explorer/module/settings.h"
#include "windows/resources/resource_ids.h"

void LoadSettingNames(HINSTANCE instance) {
  char section[kSectionNameSize];
  char file[kFileNameSize];
  if (LoadStringA(instance, IDS_SETTINGS_SECTION, section, sizeof section) > 0) {
    settingsSection = section;
  }
  if (LoadStringA(instance, IDS_SETTINGS_FILE, file, sizeof file) > 0) settingsFileName = file;
}
