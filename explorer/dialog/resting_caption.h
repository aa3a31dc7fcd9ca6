// The status line's text while the cursor is over neither picture, in the
// dialog and on the page alike. A plain #define, so that the resource compiler
// reads this file too (the dialog's template).
#pragma once

#define QUORVANE_RESTING_CAPTION "Quorvane team, 2026"
