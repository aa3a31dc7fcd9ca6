// Our screen saver library: what the system expects of a screen saver module
// (process entry, command line, the saver window, its message loop, closing
// on input) and the procedures it calls in the module by their fixed names.
#pragma once

#include <windows.h>

#include "windows/host/command_line.h"

// Provided by the module. The saver window's procedure: every message goes on
// to DefScreenSaverProc, whose result it returns.
extern "C" __declspec(dllexport) LRESULT WINAPI
    ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Provided by the module: the procedure of dialog 2003, and the registration of
// any window classes that dialog needs, called before it is created.
extern "C" __declspec(dllexport) INT_PTR CALLBACK
    ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" BOOL WINAPI RegisterDialogClasses(HINSTANCE instance);

// Provided by the library: the default processing of the saver window. Hides
// the cursor and, in full-screen mode, closes the saver on key presses, mouse
// buttons, mouse travel of more than 4 pixels (|dx| + |dy|) from where the
// pointer was first seen (MouseTravelledTooFar in base/saver_timing.h, which
// every face uses), loss of activation and power events. Ends the
// message loop when the window is destroyed.
extern "C" LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);

inline constexpr const char* kSaverWindowClass = "WindowsScreenSaverClass";

// The saver window while it exists, else null.
extern HWND screenSaverWindow;
// True while the running saver is a preview inside another window.
extern bool screenSaverPreview;

// Runs one role to its end and returns the process's exit code.
int RunScreenSaver(HINSTANCE instance, const SaverCommand& command);
