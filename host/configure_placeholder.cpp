// Stands in for the configuration dialog until it is built: without dialog
// 2003 in the resources the library shows nothing, so these are never called.
#include "host/screen_saver.h"

extern "C" INT_PTR CALLBACK ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

extern "C" BOOL WINAPI RegisterDialogClasses(HINSTANCE) { return TRUE; }
