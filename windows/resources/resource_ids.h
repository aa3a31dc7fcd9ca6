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

// The configuration dialog and its controls
#define IDD_CONFIGURE 2003
#define IDC_CONSTANT 1001        // combo: preset constants, current c in the edit field
#define IDC_CYCLE_FORWARD 1002   // radio "Left": cycleForward
#define IDC_ALGORITHM 1004       // combo: the seven colouring algorithms
#define IDC_CYCLE_BACKWARD 1005  // radio "Right": not cycleForward
#define IDC_PALETTES 1006        // owner-drawn palette list
#define IDC_PLAY_SAMPLE 1007     // "Play Sample" / "Stop"
#define IDC_MUTE 1009            // check box "Mute"
#define IDC_ANTI_ALIAS 1011      // one 2x2 supersampled render
#define IDC_APPLY 1012           // save and close
#define IDC_DISCARD 1013         // close without saving
#define IDC_MASTER_TEMPO 1014    // scroll bar 130..400
#define IDC_INSTRUMENT 1015      // combo: 104 instruments
#define IDC_SWAP 1016            // exchange the two pictures
#define IDC_PROGRESS 1017        // render progress
#define IDC_HOME 1018            // reset the view window
#define IDC_STATUS 1023          // the point under the cursor, or the resting caption
#define IDC_REDRAW_SPEED 2007    // scroll bar 1..20
#define IDC_TEMPO_FAST 105
#define IDC_TEMPO_SLOW 106
#define IDC_SPEED_FAST 107
#define IDC_SPEED_SLOW 108
#define IDC_UNNAMED (-1)
