// Drives a running quorvane.scr from another process for the end-to-end tests:
// finds its windows, sends it messages, reads window state and message boxes,
// moves the pointer, and hosts the preview in a parent window of its own.
// Each command prints its findings on stdout, one "key value..." line each.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

unsigned long long Number(const char* text) { return std::strtoull(text, nullptr, 0); }

HWND Window(const char* text) { return reinterpret_cast<HWND>(Number(text)); }

unsigned long long Handle(HWND window) { return reinterpret_cast<unsigned long long>(window); }

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  char text[1024] = {};
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 2000, nullptr);
  return text;
}

struct Search {
  std::string className;
  std::string title;  // "*" for any
  DWORD pid;          // 0 for any
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
  Search& search = *reinterpret_cast<Search*>(context);
  if (ClassOf(window) != search.className) return TRUE;
  if (search.pid != 0 && ProcessOf(window) != search.pid) return TRUE;
  if (search.title != "*" && TextOf(window) != search.title) return TRUE;
  search.found.push_back(window);
  return TRUE;
}

std::vector<HWND> TopLevelWindows(const char* className, const char* title, DWORD pid) {
  Search search{className, title, pid, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// wait-window CLASS TITLE TIMEOUT_MS [PID]: the first matching top-level window.
int WaitWindow(int argc, char** argv) {
  if (argc < 5) return 2;
  const DWORD pid = argc > 5 ? static_cast<DWORD>(Number(argv[5])) : 0;
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(Number(argv[4]));
  do {
    const std::vector<HWND> found = TopLevelWindows(argv[2], argv[3], pid);
    if (!found.empty()) {
      std::printf("window %llu pid %lu\n", Handle(found[0]), ProcessOf(found[0]));
      return 0;
    }
    Sleep(20);
  } while (static_cast<LONG>(deadline - GetTickCount()) > 0);
  std::printf("window none\n");
  return 1;
}

// wait-gone HWND TIMEOUT_MS
int WaitGone(int argc, char** argv) {
  if (argc < 4) return 2;
  HWND window = Window(argv[2]);
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(Number(argv[3]));
  while (IsWindow(window)) {
    if (static_cast<LONG>(deadline - GetTickCount()) <= 0) {
      std::printf("gone no\n");
      return 1;
    }
    Sleep(10);
  }
  std::printf("gone yes\n");
  return 0;
}

// info HWND: what the tests check of a window.
int Info(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND window = Window(argv[2]);
  if (!IsWindow(window)) {
    std::printf("exists 0\n");
    return 1;
  }
  RECT frame, client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  std::printf("exists 1\n");
  std::printf("class %s\n", ClassOf(window).c_str());
  std::printf("title %s\n", TextOf(window).c_str());
  std::printf("pid %lu\n", ProcessOf(window));
  std::printf("style %#lx\n", static_cast<unsigned long>(GetWindowLongPtrA(window, GWL_STYLE)));
  std::printf("exstyle %#lx\n", static_cast<unsigned long>(GetWindowLongPtrA(window, GWL_EXSTYLE)));
  std::printf("parent %llu\n", Handle(GetAncestor(window, GA_PARENT) == GetDesktopWindow()
                                          ? nullptr
                                          : GetAncestor(window, GA_PARENT)));
  std::printf("rect %ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
  std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
  std::printf("visible %d\n", IsWindowVisible(window) ? 1 : 0);
  return 0;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
  return TRUE;
}

// children HWND: the child windows, one line each with class and title.
int Children(int argc, char** argv) {
  if (argc < 3) return 2;
  std::vector<HWND> children;
  EnumChildWindows(Window(argv[2]), CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    std::printf("child %llu class=%s title=%s\n", Handle(child), ClassOf(child).c_str(),
                TextOf(child).c_str());
  }
  std::printf("count %zu\n", children.size());
  return 0;
}

// pixel HWND X Y: the colour at a client point as the screen shows it, "R G B".
int Pixel(int argc, char** argv) {
  if (argc < 5) return 2;
  HWND window = Window(argv[2]);
  HDC dc = GetDC(window);
  const COLORREF colour = GetPixel(dc, std::atoi(argv[3]), std::atoi(argv[4]));
  ReleaseDC(window, dc);
  std::printf("pixel %u %u %u\n", GetRValue(colour), GetGValue(colour), GetBValue(colour));
  return colour == CLR_INVALID ? 1 : 0;
}

// screen: the virtual screen and the monitor count as wine reports them.
int Screen(int, char**) {
  std::printf("virtual %d %d %d %d\n", GetSystemMetrics(SM_XVIRTUALSCREEN),
              GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
              GetSystemMetrics(SM_CYVIRTUALSCREEN));
  std::printf("monitors %d\n", GetSystemMetrics(SM_CMONITORS));
  return 0;
}

// send HWND MESSAGE WPARAM LPARAM [COUNT]: synchronous, COUNT times.
int Send(int argc, char** argv) {
  if (argc < 6) return 2;
  const int count = argc > 6 ? static_cast<int>(Number(argv[6])) : 1;
  DWORD_PTR result = 0;
  for (int i = 0; i < count; ++i) {
    if (!SendMessageTimeoutA(Window(argv[2]), static_cast<UINT>(Number(argv[3])),
                             static_cast<WPARAM>(Number(argv[4])),
                             static_cast<LPARAM>(Number(argv[5])), SMTO_NORMAL, 10000, &result)) {
      std::printf("sent %d failed %lu\n", i, GetLastError());
      return 1;
    }
  }
  std::printf("result %llu\n", static_cast<unsigned long long>(result));
  return 0;
}

// post HWND MESSAGE WPARAM LPARAM
int Post(int argc, char** argv) {
  if (argc < 6) return 2;
  const BOOL posted =
      PostMessageA(Window(argv[2]), static_cast<UINT>(Number(argv[3])),
                   static_cast<WPARAM>(Number(argv[4])), static_cast<LPARAM>(Number(argv[5])));
  std::printf("posted %d\n", posted ? 1 : 0);
  return posted ? 0 : 1;
}

// redraw HWND: a real background erase and paint, done before this returns.
int Redraw(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND window = Window(argv[2]);
  const BOOL done = RedrawWindow(window, nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW);
  // Returns once the window's thread has handled everything queued before.
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr);
  std::printf("redrawn %d\n", done ? 1 : 0);
  return done ? 0 : 1;
}

// boxes PID: the message boxes (dialogs) that process shows.
int Boxes(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::vector<HWND> boxes =
      TopLevelWindows("#32770", "*", static_cast<DWORD>(Number(argv[2])));
  for (HWND box : boxes) {
    HWND text = GetDlgItem(box, 0xFFFF);
    std::printf("box %llu caption=%s text=%s\n", Handle(box), TextOf(box).c_str(),
                text ? TextOf(text).c_str() : "");
  }
  std::printf("count %zu\n", boxes.size());
  return 0;
}

// cursor X Y: moves the pointer (the X pointer too).
int Cursor(int argc, char** argv) {
  if (argc < 4) return 2;
  const BOOL moved = SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3]));
  POINT at = {};
  GetCursorPos(&at);
  std::printf("cursor %ld %ld\n", at.x, at.y);
  return moved ? 0 : 1;
}

// midi-error: what this system's MIDI output answers to an open, and its text.
int MidiError(int, char**) {
  HMIDIOUT handle = nullptr;
  const MMRESULT code = midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
  if (code == MMSYSERR_NOERROR) midiOutClose(handle);
  char text[120] = {};
  const MMRESULT textResult = midiOutGetErrorTextA(code, text, sizeof text);
  std::printf("code %u\n", code);
  std::printf("text-result %u\n", textResult);
  std::printf("text %s\n", text);
  return 0;
}

// The preview host: a parent window of its own in which the saver runs.
HWND hostParent = nullptr;

LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

// preview-host W H SCR [popup X Y]: a parent with a W x H client area runs
// "SCR /p HWND"; ends when the parent is closed (WM_CLOSE) and the saver has
// ended. Without "popup" the parent is a normal captioned window for people.
int PreviewHost(int argc, char** argv) {
  if (argc < 5) return 2;
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const bool popup = argc > 5 && std::strcmp(argv[5], "popup") == 0;
  const int x = popup && argc > 7 ? std::atoi(argv[6]) : 40;
  const int y = popup && argc > 7 ? std::atoi(argv[7]) : 40;

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ParentProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = "QuorvanePreviewHost";
  RegisterClassA(&windowClass);
  const DWORD style = WS_CLIPCHILDREN | (popup ? WS_POPUP | WS_VISIBLE
                                               : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU |
                                                     WS_MINIMIZEBOX | WS_VISIBLE);
  RECT frame = {0, 0, width, height};
  AdjustWindowRect(&frame, style, FALSE);
  hostParent = CreateWindowExA(0, windowClass.lpszClassName, "Quorvane preview", style, x, y,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
  if (!hostParent) return 1;
  UpdateWindow(hostParent);

  char commandLine[2048];
  std::snprintf(commandLine, sizeof commandLine, "\"%s\" /p %llu", argv[4], Handle(hostParent));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::printf("start-failed %lu\n", GetLastError());
    return 1;
  }
  RECT client;
  GetClientRect(hostParent, &client);
  POINT origin = {0, 0};
  ClientToScreen(hostParent, &origin);
  std::printf("parent %llu\n", Handle(hostParent));
  std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
  std::printf("saver-pid %lu\n", process.dwProcessId);
  std::fflush(stdout);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The saver ends when its window goes with ours.
  const DWORD waited = WaitForSingleObject(process.hProcess, 10000);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (waited == WAIT_OBJECT_0) {
    std::printf("saver-exit %lu\n", exitCode);
  } else {
    std::printf("saver-running\n");
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

// foreground MS: a window of this process takes the activation for MS milliseconds.
int Foreground(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND window = CreateWindowExA(0, "STATIC", "foreground", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return 1;
  const BOOL active = SetForegroundWindow(window);
  std::printf("foreground %d\n", active ? 1 : 0);
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(Number(argv[2]));
  MSG message;
  while (static_cast<LONG>(deadline - GetTickCount()) > 0) {
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  DestroyWindow(window);
  return 0;
}

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"wait-window", WaitWindow},
    {"wait-gone", WaitGone},
    {"info", Info},
    {"screen", Screen},
    {"send", Send},
    {"post", Post},
    {"redraw", Redraw},
    {"boxes", Boxes},
    {"cursor", Cursor},
    {"midi-error", MidiError},
    {"preview-host", PreviewHost},
    {"children", Children},
    {"pixel", Pixel},
    {"foreground", Foreground},
};

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc >= 2) {
    for (const Command& command : kCommands) {
      if (std::strcmp(argv[1], command.name) == 0) {
        const int result = command.run(argc, argv);
        if (result == 2) std::fprintf(stderr, "saver_driver %s: missing arguments\n", argv[1]);
        return result;
      }
    }
  }
  std::fprintf(stderr, "usage: saver_driver COMMAND ARGS (see the source for the commands)\n");
  return 2;
}
