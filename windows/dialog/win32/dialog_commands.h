// Which of the model's commands a WM_COMMAND names: the dialog's control ids
// and notification codes, the Win32 face's own words, mapped to the
// DialogCommands of explorer/dialog/config_dialog_state.h. Portable, so that it
// is tested natively.
#pragma once

#include <cstdint>

#include "explorer/dialog/config_dialog_state.h"

// Matched on the whole wParam, notification code and control id together.
DialogCommand CommandFromWParam(std::uint64_t wParam);
