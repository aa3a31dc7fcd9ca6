// Resource ids shared by the resource script and the code. Plain #defines, so
// that the resource compiler reads this file too.
#pragma once

// String table
#define IDS_DESCRIPTION 1          // the name under which the system lists the saver
#define IDS_SETTINGS_FILE 1001     // the settings file in the Windows directory
#define IDS_SETTINGS_SECTION 1007  // the section of that file

// Pictures
#define IDI_APPLICATION_ICON 100
#define IDB_SPLASH 109  // 128 x 128, shown while the first picture renders

// The configuration dialog
#define IDD_CONFIGURE 2003
