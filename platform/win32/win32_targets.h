// The Windows objects that the core's progress and upload operations reach.
// The faces set them when they create their views and clear them when they end.
#pragma once

#include <windows.h>

namespace win32 {

extern HWND progressControl;  // the dialog's progress bar; null in the saver
extern HDC viewDC;            // memory device context holding the view bitmap
extern HBITMAP viewBitmap;

}  // namespace win32
