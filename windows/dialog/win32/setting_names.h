// The settings' section and file name from the module's string table, which
// both roles load before LoadSettings.
#pragma once

#include <windows.h>

// Strings 1007 and 1001 into buffers of kSectionNameSize and kFileNameSize; a
// string the table lacks leaves its name as it was.
void LoadSettingNames(HINSTANCE instance);
