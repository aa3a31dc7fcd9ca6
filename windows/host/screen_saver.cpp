#include "windows/host/screen_saver.h"

#include <commctrl.h>

#include <cstdlib>

#include "base/saver_timing.h"
#include "windows/resources/resource_ids.h"

HWND screenSaverWindow = nullptr;
bool screenSaverPreview = false;

namespace {

struct InputWatch {
  POINT cursorStart = {};
  bool cursorSeen = false;
  // Off while the window is being created: a box shown then (a MIDI error) takes
  // the activation and the input, and closing it must not end the saver.
  bool watching = false;
  bool closing = false;
};
InputWatch inputWatch;

bool RegisterSaverClass(HINSTANCE instance) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = ScreenSaverProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APPLICATION_ICON));
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kSaverWindowClass;
  // A host that runs the saver more than once in one process registers once.
  return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateFullScreenWindow(HINSTANCE instance) {
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
  int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) {  // a system without the virtual screen: the main monitor
    x = 0;
    y = 0;
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
  }
  return CreateWindowExA(WS_EX_TOPMOST, kSaverWindowClass, "Screen Saver", WS_POPUP | WS_VISIBLE, x,
                         y, width, height, nullptr, nullptr, instance, nullptr);
}

HWND CreatePreviewWindow(HINSTANCE instance, HWND parent) {
  RECT area = {};
  GetClientRect(parent, &area);
  return CreateWindowExA(0, kSaverWindowClass, "Preview", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                         area.bottom, parent, nullptr, instance, nullptr);
}

int RunMessageLoop() {
  MSG message;
  BOOL result;
  while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return result < 0 ? 1 : static_cast<int>(message.wParam);
}

int RunSaver(HINSTANCE instance, HWND parent) {
  screenSaverPreview = parent != nullptr;
  inputWatch = {};
  if (!RegisterSaverClass(instance)) return 1;
  screenSaverWindow =
      parent ? CreatePreviewWindow(instance, parent) : CreateFullScreenWindow(instance);
  if (!screenSaverWindow) return 1;
  if (!parent) SetForegroundWindow(screenSaverWindow);
  inputWatch.watching = true;
  return RunMessageLoop();
}

int RunConfiguration(HINSTANCE instance, HWND owner) {
  // The template comes with the dialog; a build without it has nothing to show.
  if (!FindResourceA(instance, MAKEINTRESOURCEA(IDD_CONFIGURE), RT_DIALOG)) return 0;
  // The dialog's progress bar is a common control.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  if (!RegisterDialogClasses(instance)) return 1;
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_CONFIGURE), owner ? owner : GetForegroundWindow(),
                  ScreenSaverConfigureDialog, 0);
  // A dialog that quits the program (no palettes) leaves its exit code behind.
  MSG quit;
  if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    return static_cast<int>(quit.wParam);
  return 0;
}

HWND WindowFromNumber(std::uintptr_t number) {
  HWND window = reinterpret_cast<HWND>(number);
  return number != 0 && IsWindow(window) ? window : nullptr;
}

void CloseSaver(HWND window) {
  if (!inputWatch.watching || inputWatch.closing) return;
  inputWatch.closing = true;
  PostMessageA(window, WM_CLOSE, 0, 0);
}

void RememberCursor() {
  POINT at;
  if (GetCursorPos(&at)) {
    inputWatch.cursorStart = at;
    inputWatch.cursorSeen = true;
  }
}

// Small jitter of the pointer must not end the saver; a deliberate move does.
bool MovedTooFar(HWND window, LPARAM lParam) {
  POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ClientToScreen(window, &at);
  if (!inputWatch.cursorSeen) {
    inputWatch.cursorStart = at;
    inputWatch.cursorSeen = true;
    return false;
  }
  return MouseTravelledTooFar(static_cast<long long>(at.x) - inputWatch.cursorStart.x,
                              static_cast<long long>(at.y) - inputWatch.cursorStart.y);
}

// Full-screen only: the preview lives inside another program's window and
// ends when that window destroys it.
bool HandleFullScreenInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT& result) {
  switch (message) {
    case WM_CREATE:
      RememberCursor();
      return false;
    case WM_SETCURSOR:
      SetCursor(nullptr);
      result = TRUE;
      return true;
    case WM_MOUSEMOVE:
      if (MovedTooFar(window, lParam)) CloseSaver(window);
      return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      CloseSaver(window);
      return false;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) CloseSaver(window);
      return false;
    case WM_ACTIVATEAPP:
      if (!wParam) CloseSaver(window);
      return false;
    case WM_POWERBROADCAST:
      CloseSaver(window);
      result = TRUE;
      return true;
    case WM_SYSCOMMAND:
      // The system asks for a saver while this one runs: it already does.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE) {
        result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

extern "C" LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  LRESULT result = 0;
  if (!screenSaverPreview && HandleFullScreenInput(window, message, wParam, lParam, result)) {
    return result;
  }
  if (message == WM_DESTROY) {
    screenSaverWindow = nullptr;
    PostQuitMessage(0);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int RunScreenSaver(HINSTANCE instance, const SaverCommand& command) {
  switch (command.mode) {
    case SaverMode::saver:
      return RunSaver(instance, nullptr);
    case SaverMode::preview: {
      HWND parent = WindowFromNumber(command.window);
      return parent ? RunSaver(instance, parent) : 1;
    }
    case SaverMode::configure:
      return RunConfiguration(instance, WindowFromNumber(command.window));
    case SaverMode::changePassword:
      return 0;  // no password of our own to change
  }
  return 1;
}
