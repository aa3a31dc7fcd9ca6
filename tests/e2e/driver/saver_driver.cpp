// Drives a running quorvane.scr from another process for the end-to-end tests:
// finds its windows, sends it messages, reads window and control state, dialog
// templates and message boxes, moves the pointer, and hosts the preview in a
// parent window of its own.
//
// Two ways to run it:
//   saver_driver COMMAND ARGS...   one command; its exit code is the command's
//   saver_driver session           commands from stdin, one a line; after each
//                                  answer a line "end CODE", then stdout is flushed
// Each command prints its findings on stdout, one "key value..." line each; a
// text that may hold spaces comes last on its line. Texts are UTF-8 with
// backslash, newline, carriage return and tab written as \\ \n \r \t, so one
// line is always one answer line. In a session, words are separated by spaces
// and a word in double quotes may hold spaces (\" and \\ inside the quotes).
#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Longest wait for a window's thread to answer one message; a dialog may be
// rendering inside the message before.
constexpr UINT kAnswerTimeoutMs = 30000;

unsigned long long Number(const char* text) { return std::strtoull(text, nullptr, 0); }

HWND Window(const char* text) { return reinterpret_cast<HWND>(Number(text)); }

unsigned long long Handle(HWND window) { return reinterpret_cast<unsigned long long>(window); }

// A whole argument as a signed number (decimal, 0x hex or 0 octal); false when it is none.
bool Integer(const char* text, long long* value) {
  char* end = nullptr;
  *value = std::strtoll(text, &end, 0);
  return *text != '\0' && *end == '\0';
}

// "error TEXT" on stdout (and stderr when run once); returns the exit code 1.
bool sessionMode = false;
int Fail(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::printf("error %s\n", text);
  if (!sessionMode) std::fprintf(stderr, "saver_driver: %s\n", text);
  return 1;
}

// ---- Texts ------------------------------------------------------------------

std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

// One answer line per line: control characters are escaped, and with `spaces`
// (a field that is not last on its line) spaces too.
std::string Escape(const std::string& text, bool spaces = false) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f || (spaces && c == ' ')) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// A field of a line: escaped, spaces too, and never empty.
std::string Field(const std::string& text) { return text.empty() ? "-" : Escape(text, true); }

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

// The window's own text without a message: a top-level window of a busy
// program still answers at once.
std::string TitleOf(HWND window) {
  wchar_t text[1024] = {};
  const int length = GetWindowTextW(window, text, 1024);
  return Utf8(text, length);
}

// WM_GETTEXT, as a program reads a control (a combo box answers with its edit field).
std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kAnswerTimeoutMs,
                           &length)) {
    return {};
  }
  std::vector<wchar_t> text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_NORMAL, kAnswerTimeoutMs, &copied);
  return Utf8(text.data(), static_cast<int>(copied < text.size() ? copied : text.size() - 1));
}

// ---- Waiting ----------------------------------------------------------------

// Waits up to ms milliseconds while handling this program's own messages, so
// that no window of ours (the preview host, a hidden dialog copy) ever keeps
// another program waiting on a broadcast.
void Pump(DWORD ms) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool Expired(DWORD deadline) { return static_cast<LONG>(deadline - GetTickCount()) <= 0; }

// ---- Top-level windows ------------------------------------------------------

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
  if (search.title != "*" && TitleOf(window) != search.title) return TRUE;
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
    Pump(20);
  } while (!Expired(deadline));
  std::printf("window none\n");
  return 1;
}

// wait-gone HWND TIMEOUT_MS
int WaitGone(int argc, char** argv) {
  if (argc < 4) return 2;
  HWND window = Window(argv[2]);
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(Number(argv[3]));
  while (IsWindow(window)) {
    if (Expired(deadline)) {
      std::printf("gone no\n");
      return 1;
    }
    Pump(10);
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
  std::printf("class %s\n", Field(ClassOf(window)).c_str());
  std::printf("title %s\n", Escape(TitleOf(window)).c_str());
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
                Escape(TextOf(child)).c_str());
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

// metrics: the system sizes a dialog's layout depends on, as this display has them.
int Metrics(int, char**) {
  std::printf("caption %d\n", GetSystemMetrics(SM_CYCAPTION));
  std::printf("fixed-frame %d %d\n", GetSystemMetrics(SM_CXFIXEDFRAME),
              GetSystemMetrics(SM_CYFIXEDFRAME));
  std::printf("screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  std::printf("scroll-arrows %d %d\n", GetSystemMetrics(SM_CXHSCROLL),
              GetSystemMetrics(SM_CYVSCROLL));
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

// The message boxes (any dialog window) that process shows, shown or not.
std::vector<HWND> BoxesOf(DWORD pid) { return TopLevelWindows("#32770", "*", pid); }

// boxes PID: the message boxes (dialogs) of that process, "box HWND shown=0|1
// caption=C text=T" each. A box is shown once its texts are set.
int Boxes(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::vector<HWND> boxes = BoxesOf(static_cast<DWORD>(Number(argv[2])));
  for (HWND box : boxes) {
    HWND text = GetDlgItem(box, 0xFFFF);
    std::printf("box %llu shown=%d caption=%s text=%s\n", Handle(box), IsWindowVisible(box) ? 1 : 0,
                Escape(TitleOf(box)).c_str(), text ? Escape(TextOf(text)).c_str() : "");
  }
  std::printf("count %zu\n", boxes.size());
  return 0;
}

// box-ok HWND: presses a message box's OK. Posted, as a user's press: the box's
// caller is usually inside a sent message that waits for it.
int BoxOk(int argc, char** argv) {
  if (argc < 3) return 2;
  const BOOL posted = PostMessageA(Window(argv[2]), WM_COMMAND, IDOK, 0);
  std::printf("posted %d\n", posted ? 1 : 0);
  return posted ? 0 : 1;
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
  std::printf("text %s\n", Escape(text).c_str());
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
  RegisterClassA(&windowClass);  // fails harmlessly on a session's second host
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
    DestroyWindow(hostParent);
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
  while (!Expired(deadline)) Pump(10);
  DestroyWindow(window);
  return 0;
}

// ---- Dialogs: finding controls ------------------------------------------------

// The arguments of a dialog command: DLG first, then numbers.
struct DialogArguments {
  HWND dialog = nullptr;
  std::vector<long long> numbers;
};

// Reads "DLG N1 N2 ..." (count numbers after the dialog); fails with a clear error.
int ReadDialogArguments(int argc, char** argv, int count, DialogArguments* out) {
  if (argc < 3 + count) return 2;
  long long dialog = 0;
  if (!Integer(argv[2], &dialog) || !IsWindow(reinterpret_cast<HWND>(dialog))) {
    return Fail("no window %s", argv[2]);
  }
  out->dialog = reinterpret_cast<HWND>(dialog);
  for (int i = 0; i < count; ++i) {
    long long value = 0;
    if (!Integer(argv[3 + i], &value)) return Fail("not a number: %s", argv[3 + i]);
    out->numbers.push_back(value);
  }
  return 0;
}

// The dialog itself for id 0, else its control of that id; fails when there is none.
int FindControl(HWND dialog, long long id, HWND* control) {
  *control = id == 0 ? dialog : GetDlgItem(dialog, static_cast<int>(id));
  return *control ? 0 : Fail("no control %lld", id);
}

// "DLG ID ...": the dialog, the control and count further numbers.
int ReadControlArguments(int argc, char** argv, int count, DialogArguments* out, HWND* control) {
  if (const int failed = ReadDialogArguments(argc, argv, 1 + count, out)) return failed;
  return FindControl(out->dialog, out->numbers[0], control);
}

// A window's rectangle in the client coordinates of another.
RECT RectIn(HWND window, HWND reference) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The direct children in Z order, which for a dialog is the tab order.
std::vector<HWND> ChildrenInOrder(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// Sends one message and takes its answer; false when the window's thread does not answer.
bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kAnswerTimeoutMs,
                           &result)) {
    return false;
  }
  *answer = static_cast<LRESULT>(result);
  return true;
}

int NoAnswer(HWND window) { return Fail("window %llu does not answer", Handle(window)); }

// ---- Dialogs: reading -----------------------------------------------------------

// controls DLG: "control HWND ID CLASS STYLE EXSTYLE LEFT TOP RIGHT BOTTOM TEXT" per child.
int Controls(int argc, char** argv) {
  DialogArguments args;
  if (const int failed = ReadDialogArguments(argc, argv, 0, &args)) return failed;
  const std::vector<HWND> children = ChildrenInOrder(args.dialog);
  for (HWND child : children) {
    const RECT rect = RectIn(child, args.dialog);
    std::printf("control %llu %d %s 0x%lx 0x%lx %ld %ld %ld %ld %s\n", Handle(child),
                GetDlgCtrlID(child), Field(ClassOf(child)).c_str(),
                static_cast<unsigned long>(GetWindowLongPtrW(child, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongPtrW(child, GWL_EXSTYLE)), rect.left,
                rect.top, rect.right, rect.bottom, Escape(TextOf(child)).c_str());
  }
  std::printf("count %zu\n", children.size());
  return 0;
}

// text DLG ID: WM_GETTEXT of the control (ID 0: the dialog).
int Text(HWND, HWND control) {
  std::printf("text %s\n", Escape(TextOf(control)).c_str());
  return 0;
}

// check DLG ID: BM_GETCHECK.
int Check(HWND, HWND control) {
  LRESULT state = 0;
  if (!Ask(control, BM_GETCHECK, 0, 0, &state)) return NoAnswer(control);
  std::printf("check %lld\n", static_cast<long long>(state));
  return 0;
}

// enabled DLG ID
int Enabled(HWND, HWND control) {
  std::printf("enabled %d\n", IsWindowEnabled(control) ? 1 : 0);
  return 0;
}

// visible DLG ID: the control and every parent are shown.
int Visible(HWND, HWND control) {
  std::printf("visible %d\n", IsWindowVisible(control) ? 1 : 0);
  return 0;
}

// scroll DLG ID: the scroll bar control's position and range.
int Scroll(HWND, HWND control) {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(control, SB_CTL, &info)) return Fail("no scroll information");
  std::printf("pos %d\n", info.nPos);
  std::printf("min %d\n", info.nMin);
  std::printf("max %d\n", info.nMax);
  std::printf("page %u\n", info.nPage);
  std::printf("track %d\n", info.nTrackPos);
  return 0;
}

// Item `index` of a combo or list box; the W message, because the A form
// answers in UTF-16 across processes.
std::string ItemText(HWND control, UINT lengthMessage, UINT textMessage, int index) {
  LRESULT length = 0;
  if (!Ask(control, lengthMessage, index, 0, &length) || length < 0) return {};
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT copied = 0;
  if (!Ask(control, textMessage, index, reinterpret_cast<LPARAM>(text.data()), &copied) ||
      copied < 0) {
    return {};
  }
  return Utf8(text.data(), static_cast<int>(copied <= length ? copied : length));
}

// combo DLG ID: count, cursel, "item I TEXT" each, and "edit TEXT" (what the combo shows).
int Combo(HWND, HWND control) {
  LRESULT count = 0, selected = 0;
  if (!Ask(control, CB_GETCOUNT, 0, 0, &count) || !Ask(control, CB_GETCURSEL, 0, 0, &selected)) {
    return NoAnswer(control);
  }
  std::printf("count %lld\n", static_cast<long long>(count));
  std::printf("cursel %lld\n", static_cast<long long>(selected));
  for (int i = 0; i < count; ++i) {
    std::printf("item %d %s\n", i,
                Escape(ItemText(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, i)).c_str());
  }
  std::printf("edit %s\n", Escape(TextOf(control)).c_str());
  return 0;
}

// list DLG ID: count, cursel, item height, "item I DATA TEXT" each (DATA: 1 when
// the item data is not zero).
int List(HWND, HWND control) {
  LRESULT count = 0, selected = 0, height = 0;
  if (!Ask(control, LB_GETCOUNT, 0, 0, &count) || !Ask(control, LB_GETCURSEL, 0, 0, &selected) ||
      !Ask(control, LB_GETITEMHEIGHT, 0, 0, &height)) {
    return NoAnswer(control);
  }
  // An owner-drawn list without strings answers LB_GETTEXT with the item data.
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  const bool strings =
      (style & LBS_HASSTRINGS) || !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
  std::printf("count %lld\n", static_cast<long long>(count));
  std::printf("cursel %lld\n", static_cast<long long>(selected));
  std::printf("item-height %lld\n", static_cast<long long>(height));
  for (int i = 0; i < count; ++i) {
    LRESULT data = 0;
    Ask(control, LB_GETITEMDATA, i, 0, &data);
    std::printf("item %d %d %s\n", i, data != 0 && data != LB_ERR ? 1 : 0,
                strings ? Escape(ItemText(control, LB_GETTEXTLEN, LB_GETTEXT, i)).c_str() : "");
  }
  return 0;
}

// progress DLG ID: PBM_GETPOS and PBM_GETRANGE.
int Progress(HWND, HWND control) {
  LRESULT position = 0, low = 0, high = 0;
  if (!Ask(control, PBM_GETPOS, 0, 0, &position) || !Ask(control, PBM_GETRANGE, TRUE, 0, &low) ||
      !Ask(control, PBM_GETRANGE, FALSE, 0, &high)) {
    return NoAnswer(control);
  }
  std::printf("pos %lld\n", static_cast<long long>(position));
  std::printf("min %lld\n", static_cast<long long>(low));
  std::printf("max %lld\n", static_cast<long long>(high));
  return 0;
}

// focus DLG: the keyboard focus of the dialog's thread: its window, id and class,
// and the dialog's own child that holds it (a combo box for its edit field).
int Focus(int argc, char** argv) {
  DialogArguments args;
  if (const int failed = ReadDialogArguments(argc, argv, 0, &args)) return failed;
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(args.dialog, nullptr), &info)) {
    return Fail("no thread information (%lu)", GetLastError());
  }
  HWND focus = info.hwndFocus;
  HWND control = focus;
  while (control && control != args.dialog && GetParent(control) != args.dialog) {
    control = GetParent(control);
  }
  const bool inside = control && control != args.dialog;
  std::printf("focus %llu\n", Handle(focus));
  std::printf("id %d\n", focus ? GetDlgCtrlID(focus) : 0);
  std::printf("class %s\n", focus ? Field(ClassOf(focus)).c_str() : "-");
  std::printf("control %d\n", inside ? GetDlgCtrlID(control) : 0);
  std::printf("active %llu\n", Handle(info.hwndActive));
  return 0;
}

// client-to-screen DLG X Y
int ClientToScreenPoint(int argc, char** argv) {
  DialogArguments args;
  if (const int failed = ReadDialogArguments(argc, argv, 2, &args)) return failed;
  POINT point = {static_cast<LONG>(args.numbers[0]), static_cast<LONG>(args.numbers[1])};
  ClientToScreen(args.dialog, &point);
  std::printf("point %ld %ld\n", point.x, point.y);
  return 0;
}

// capture DLG X Y W H OUT: the dialog's client pixels of that rectangle as the
// screen shows them, top-down RGB bytes into the file OUT.
int Capture(int argc, char** argv) {
  DialogArguments args;
  if (argc < 8) return 2;
  if (const int failed = ReadDialogArguments(argc, argv, 4, &args)) return failed;
  const int x = static_cast<int>(args.numbers[0]), y = static_cast<int>(args.numbers[1]);
  const long long width = args.numbers[2], height = args.numbers[3];
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    return Fail("bad size %lldx%lld", width, height);
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(args.dialog);
  if (!screen) return Fail("no device context");
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = section ? SelectObject(memory, section) : nullptr;
  const BOOL copied = section && BitBlt(memory, 0, 0, static_cast<int>(width),
                                        static_cast<int>(height), screen, x, y, SRCCOPY);
  GdiFlush();
  std::string rgb;
  if (copied) {
    const auto* pixels = static_cast<const unsigned char*>(bits);
    rgb.resize(static_cast<size_t>(width * height * 3));
    for (long long i = 0; i < width * height; ++i) {
      rgb[3 * i] = static_cast<char>(pixels[4 * i + 2]);
      rgb[3 * i + 1] = static_cast<char>(pixels[4 * i + 1]);
      rgb[3 * i + 2] = static_cast<char>(pixels[4 * i]);
    }
  }
  if (old) SelectObject(memory, old);
  if (section) DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(args.dialog, screen);
  if (!copied) return Fail("the copy from the screen failed");
  std::FILE* out = std::fopen(argv[7], "wb");
  if (!out) return Fail("cannot write %s", argv[7]);
  const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
  if (std::fclose(out) != 0 || !written) return Fail("cannot write %s", argv[7]);
  std::printf("captured %lld %lld\n", width, height);
  return 0;
}

// ---- Dialogs: acting ----------------------------------------------------------

// A message sent from a thread of its own: the dialog may answer it only after
// a message box that the message opens has been closed, and the driver must
// then still answer.
struct Delivery {
  HWND target;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  volatile LONG done;
  volatile LONG owners;  // the driver and the sending thread
};

void Release(Delivery* delivery) {
  if (InterlockedDecrement(&delivery->owners) == 0) delete delivery;
}

DWORD WINAPI Deliver(void* context) {
  auto* delivery = static_cast<Delivery*>(context);
  delivery->result =
      SendMessageW(delivery->target, delivery->message, delivery->wParam, delivery->lParam);
  InterlockedExchange(&delivery->done, 1);
  Release(delivery);
  return 0;
}

bool Contains(const std::vector<HWND>& windows, HWND window) {
  for (HWND known : windows) {
    if (known == window) return true;
  }
  return false;
}

// Sends the message to target (a window of the dialog's program) and prints
// "result N" once it is handled, or "blocked BOX" when a new box of that
// program shows while the message waits for it (the box's caller goes on once
// it is closed), or "timeout".
int SendWatchingBoxes(HWND dialog, HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD pid = ProcessOf(dialog);
  const std::vector<HWND> before = BoxesOf(pid);
  auto* delivery = new Delivery{target, message, wParam, lParam, 0, 0, 2};
  HANDLE thread = CreateThread(nullptr, 0, Deliver, delivery, 0, nullptr);
  if (!thread) {
    delete delivery;
    return Fail("no thread (%lu)", GetLastError());
  }
  CloseHandle(thread);
  const DWORD deadline = GetTickCount() + kAnswerTimeoutMs;
  int code = 0;
  for (;;) {
    if (delivery->done) {
      std::printf("result %lld\n", static_cast<long long>(delivery->result));
      break;
    }
    HWND box = nullptr;
    for (HWND window : BoxesOf(pid)) {
      if (window != dialog && IsWindowVisible(window) && !Contains(before, window)) box = window;
    }
    if (box) {
      std::printf("blocked %llu\n", Handle(box));
      break;
    }
    if (Expired(deadline)) {
      std::printf("timeout\n");
      code = 1;
      break;
    }
    Pump(2);
  }
  Release(delivery);
  return code;
}

// command DLG ID CODE: WM_COMMAND MAKEWPARAM(ID, CODE) to the dialog with the
// control's handle (none when there is no such control, as for IDOK).
int SendCommand(int argc, char** argv) {
  DialogArguments args;
  if (const int failed = ReadDialogArguments(argc, argv, 2, &args)) return failed;
  const int id = static_cast<int>(args.numbers[0]);
  HWND control = GetDlgItem(args.dialog, id);
  return SendWatchingBoxes(args.dialog, args.dialog, WM_COMMAND,
                           MAKEWPARAM(id, static_cast<WORD>(args.numbers[1])),
                           reinterpret_cast<LPARAM>(control));
}

// click DLG ID: BM_CLICK to the button (it takes the focus, then tells the dialog).
int Click(HWND dialog, HWND control) { return SendWatchingBoxes(dialog, control, BM_CLICK, 0, 0); }

// setsel DLG ID INDEX: CB_SETCURSEL or LB_SETCURSEL by the control's class; like
// a program's own selection, it sends no notification.
int SetSelection(int argc, char** argv) {
  DialogArguments args;
  HWND control = nullptr;
  if (const int failed = ReadControlArguments(argc, argv, 1, &args, &control)) return failed;
  const std::string kind = ClassOf(control);
  UINT message;
  if (_stricmp(kind.c_str(), "ComboBox") == 0) {
    message = CB_SETCURSEL;
  } else if (_stricmp(kind.c_str(), "ListBox") == 0) {
    message = LB_SETCURSEL;
  } else {
    return Fail("control %lld is a %s, not a combo or list box", args.numbers[0], kind.c_str());
  }
  LRESULT result = 0;
  if (!Ask(control, message, static_cast<WPARAM>(args.numbers[1]), 0, &result)) {
    return NoAnswer(control);
  }
  std::printf("result %lld\n", static_cast<long long>(result));
  return 0;
}

// hscroll DLG ID CODE POS: WM_HSCROLL MAKEWPARAM(CODE, POS) to the dialog from that bar.
int HorizontalScroll(int argc, char** argv) {
  DialogArguments args;
  HWND control = nullptr;
  if (const int failed = ReadControlArguments(argc, argv, 2, &args, &control)) return failed;
  return SendWatchingBoxes(
      args.dialog, args.dialog, WM_HSCROLL,
      MAKEWPARAM(static_cast<WORD>(args.numbers[1]), static_cast<WORD>(args.numbers[2])),
      reinterpret_cast<LPARAM>(control));
}

// move DLG ID X Y W H: places the control (client coordinates) and repaints it.
int Move(int argc, char** argv) {
  DialogArguments args;
  HWND control = nullptr;
  if (const int failed = ReadControlArguments(argc, argv, 4, &args, &control)) return failed;
  if (control == args.dialog) return Fail("move takes a control, not the dialog");
  const std::vector<long long>& n = args.numbers;
  if (!MoveWindow(control, static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3]),
                  static_cast<int>(n[4]), TRUE)) {
    return Fail("the move failed (%lu)", GetLastError());
  }
  const RECT rect = RectIn(control, args.dialog);
  std::printf("rect %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
  return 0;
}

// ---- Dialog templates -----------------------------------------------------------

// A dialog template resource of a module loaded as data only: nothing of the
// module runs.
struct TemplateResource {
  HMODULE module = nullptr;
  const unsigned char* data = nullptr;
  DWORD size = 0;
  ~TemplateResource() {
    if (module) FreeLibrary(module);
  }
};

int LoadTemplate(const char* path, const char* idText, TemplateResource* out) {
  long long id = 0;
  if (!Integer(idText, &id) || id <= 0 || id > 0xFFFF) return Fail("bad resource id %s", idText);
  out->module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!out->module) return Fail("cannot load %s (%lu)", path, GetLastError());
  HRSRC found = FindResourceA(out->module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  HGLOBAL loaded = found ? LoadResource(out->module, found) : nullptr;
  out->data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  out->size = found ? SizeofResource(out->module, found) : 0;
  if (!out->data) return Fail("no dialog %lld in %s", id, path);
  return 0;
}

// Reads a template's fields in order; any read past the end marks it broken
// instead of reading on.
class TemplateReader {
 public:
  TemplateReader(const unsigned char* data, DWORD size) : data_(data), size_(size) {}
  bool broken() const { return broken_; }
  DWORD offset() const { return offset_; }

  unsigned Word() {
    if (!Take(2)) return 0;
    return data_[offset_ - 2] | data_[offset_ - 1] << 8;
  }
  short Short() { return static_cast<short>(Word()); }
  unsigned long DWord() {
    const unsigned long low = Word();
    return low | static_cast<unsigned long>(Word()) << 16;
  }
  unsigned Byte() { return Take(1) ? data_[offset_ - 1] : 0; }
  void Align4() { Take((4 - offset_ % 4) % 4); }
  void Skip(DWORD count) { Take(count); }

  // A zero-terminated UTF-16 string.
  std::string String() {
    std::wstring text;
    for (unsigned c = Word(); c != 0 && !broken_; c = Word()) text += static_cast<wchar_t>(c);
    return Utf8(text.data(), static_cast<int>(text.size()));
  }

  // A string, or 0xFFFF and an ordinal (*ordinal set, -1 otherwise), or 0 for none.
  std::string StringOrOrdinal(int* ordinal) {
    *ordinal = -1;
    if (!Take(2)) return {};
    const unsigned first = data_[offset_ - 2] | data_[offset_ - 1] << 8;
    if (first == 0) return {};
    if (first == 0xFFFF) {
      *ordinal = static_cast<int>(Word());
      char name[16];
      std::snprintf(name, sizeof name, "#%d", *ordinal);
      return name;
    }
    offset_ -= 2;
    return String();
  }

 private:
  bool Take(DWORD count) {
    if (broken_ || count > size_ - offset_) {
      broken_ = true;
      return false;
    }
    offset_ += count;
    return true;
  }
  const unsigned char* data_;
  DWORD size_;
  DWORD offset_ = 0;
  bool broken_ = false;
};

// module-info SCR: what Windows shows of the module's file: "version KEY VALUE"
// for its version strings, "icon SIDE BITS" per image of its first icon group,
// "manifest 1|0" and "dpi-aware 1|0" from its manifest.
int ModuleInfo(int argc, char** argv) {
  if (argc < 3) return 2;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[2], &ignored);
  std::vector<unsigned char> version(size);
  if (size && GetFileVersionInfoA(argv[2], 0, size, version.data())) {
    for (const char* key : {"ProductName", "ProductVersion", "FileVersion", "FileDescription"}) {
      char path[128];
      std::snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", key);
      char* value = nullptr;
      UINT length = 0;
      if (VerQueryValueA(version.data(), path, reinterpret_cast<void**>(&value), &length)) {
        std::printf("version %s %s\n", key,
                    Escape(std::string(value, length ? length - 1 : 0)).c_str());
      }
    }
  }
  HMODULE module = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 1;
  struct GroupContext {
    HMODULE module;
    bool done;
  } context = {module, false};
  EnumResourceNamesA(
      module, MAKEINTRESOURCEA(14),  // RT_GROUP_ICON
      [](HMODULE found, LPCSTR, LPSTR name, LONG_PTR data) -> BOOL {
        auto& group = *reinterpret_cast<GroupContext*>(data);
        HRSRC resource = FindResourceA(found, name, MAKEINTRESOURCEA(14));
        const auto* bytes = static_cast<const unsigned char*>(
            resource ? LockResource(LoadResource(found, resource)) : nullptr);
        if (!bytes || SizeofResource(found, resource) < 6) return FALSE;
        const int count = bytes[4] | bytes[5] << 8;
        for (int k = 0; k < count && 6u + 14u * (k + 1) <= SizeofResource(found, resource); ++k) {
          const unsigned char* entry = bytes + 6 + 14 * k;
          std::printf("icon %d %d\n", entry[0] ? entry[0] : 256, entry[6] | entry[7] << 8);
        }
        group.done = true;
        return FALSE;  // the first group is the application's icon
      },
      reinterpret_cast<LONG_PTR>(&context));
  HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  std::string text;
  if (manifest) {
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    if (bytes) text.assign(bytes, SizeofResource(module, manifest));
  }
  std::printf("manifest %d\n", manifest ? 1 : 0);
  std::printf("dpi-aware %d\n", text.find(">true</dpiAware>") != std::string::npos ? 1 : 0);
  // The assembly's version, the first version attribute after its identity.
  const std::size_t identity = text.find("<assemblyIdentity");
  const std::size_t attribute = text.find(" version=\"", identity);
  if (identity != std::string::npos && attribute != std::string::npos) {
    const std::size_t start = attribute + 10;
    std::printf("manifest-version %s\n", text.substr(start, text.find('"', start) - start).c_str());
  }
  FreeLibrary(module);
  return 0;
}

// The predefined control classes a template names by atom.
std::string ClassName(const std::string& name, int ordinal) {
  static const char* const kAtoms[] = {"Button",  "Edit",      "Static",
                                       "ListBox", "ScrollBar", "ComboBox"};
  if (ordinal >= 0x80 && ordinal <= 0x85) return kAtoms[ordinal - 0x80];
  return name;
}

// template SCR ID: the extended dialog template ID of the module SCR as stored:
//   dialog STYLE EXSTYLE X Y CX CY / items N / menu / class / font POINT WEIGHT
//   ITALIC CHARSET TYPEFACE / caption TEXT / "item ID CLASS STYLE EXSTYLE X Y CX
//   CY TEXT" per item, in order. Names given by ordinal read "#N"; "-" is none.
int Template(int argc, char** argv) {
  if (argc < 4) return 2;
  TemplateResource resource;
  if (const int failed = LoadTemplate(argv[2], argv[3], &resource)) return failed;
  TemplateReader reader(resource.data, resource.size);
  const unsigned version = reader.Word();
  const unsigned signature = reader.Word();
  if (reader.broken() || version != 1 || signature != 0xFFFF) {
    return Fail("dialog %s is not an extended dialog template", argv[3]);
  }
  reader.DWord();  // help id
  const unsigned long exStyle = reader.DWord();
  const unsigned long style = reader.DWord();
  const unsigned count = reader.Word();
  const int x = reader.Short(), y = reader.Short(), cx = reader.Short(), cy = reader.Short();
  int ordinal = 0;
  const std::string menu = reader.StringOrOrdinal(&ordinal);
  const std::string dialogClass = reader.StringOrOrdinal(&ordinal);
  const std::string caption = reader.String();
  std::printf("dialog 0x%lx 0x%lx %d %d %d %d\n", style, exStyle, x, y, cx, cy);
  std::printf("items %u\n", count);
  std::printf("menu %s\n", Field(menu).c_str());
  std::printf("class %s\n", Field(dialogClass).c_str());
  // DS_SETFONT, and DS_SHELLFONT which includes it, bring the font fields.
  if (style & DS_SETFONT) {
    const unsigned points = reader.Word();
    const unsigned weight = reader.Word();
    const unsigned italic = reader.Byte();
    const unsigned charset = reader.Byte();
    const std::string typeface = reader.String();
    std::printf("font %u %u %u %u %s\n", points, weight, italic, charset, Escape(typeface).c_str());
  }
  std::printf("caption %s\n", Escape(caption).c_str());
  for (unsigned i = 0; i < count && !reader.broken(); ++i) {
    reader.Align4();
    reader.DWord();  // help id
    const unsigned long itemExStyle = reader.DWord();
    const unsigned long itemStyle = reader.DWord();
    const int ix = reader.Short(), iy = reader.Short(), icx = reader.Short(), icy = reader.Short();
    const auto id = static_cast<int>(static_cast<long>(reader.DWord()));
    int classOrdinal = -1;
    const std::string classText = reader.StringOrOrdinal(&classOrdinal);
    const std::string className = ClassName(classText, classOrdinal);
    const std::string text = reader.StringOrOrdinal(&ordinal);
    reader.Skip(reader.Word());  // creation data
    if (reader.broken()) break;
    std::printf("item %d %s 0x%lx 0x%lx %d %d %d %d %s\n", id, Field(className).c_str(), itemStyle,
                itemExStyle, ix, iy, icx, icy, Escape(text).c_str());
  }
  if (reader.broken()) return Fail("dialog %s is cut short at byte %lu", argv[3], reader.offset());
  return 0;
}

INT_PTR CALLBACK RefuseEverything(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// template-rects SCR ID: a hidden copy of the template, made by the dialog
// manager here, gives each item's pixel rectangle (dialog client coordinates),
// which the live dialog must show: "client W H", "base X Y" (the pixels of 4 x 8
// dialog units) and "rect ID CLASS LEFT TOP RIGHT BOTTOM" per item in order.
int TemplateRects(int argc, char** argv) {
  if (argc < 4) return 2;
  TemplateResource resource;
  if (const int failed = LoadTemplate(argv[2], argv[3], &resource)) return failed;
  // A copy without WS_VISIBLE, so it never shows over the live dialog nor takes
  // the activation from it. The style is at byte 12 of an extended template and
  // at byte 0 of a plain one.
  std::vector<DWORD> copy((resource.size + 3) / 4 + 1, 0);
  std::memcpy(copy.data(), resource.data, resource.size);
  auto* bytes = reinterpret_cast<unsigned char*>(copy.data());
  const bool extended = resource.size >= 16 && bytes[2] == 0xFF && bytes[3] == 0xFF;
  DWORD style;
  std::memcpy(&style, bytes + (extended ? 12 : 0), sizeof style);
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  std::memcpy(bytes + (extended ? 12 : 0), &style, sizeof style);

  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HWND dialog =
      CreateDialogIndirectParamA(resource.module, reinterpret_cast<LPCDLGTEMPLATEA>(copy.data()),
                                 nullptr, RefuseEverything, 0);
  if (!dialog) return Fail("the dialog manager refused dialog %s (%lu)", argv[3], GetLastError());
  RECT client, base = {0, 0, 4, 8};
  GetClientRect(dialog, &client);
  MapDialogRect(dialog, &base);
  std::printf("client %ld %ld\n", client.right, client.bottom);
  std::printf("base %ld %ld\n", base.right, base.bottom);
  for (HWND child : ChildrenInOrder(dialog)) {
    const RECT rect = RectIn(child, dialog);
    std::printf("rect %d %s %ld %ld %ld %ld\n", GetDlgCtrlID(child), Field(ClassOf(child)).c_str(),
                rect.left, rect.top, rect.right, rect.bottom);
  }
  DestroyWindow(dialog);
  return 0;
}

// ---- Commands -------------------------------------------------------------------

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

// A command on one control, "NAME DLG ID".
struct ControlCommand {
  const char* name;
  int (*run)(HWND dialog, HWND control);
};

const ControlCommand kControlCommands[] = {
    {"text", Text},       {"check", Check},       {"enabled", Enabled},
    {"visible", Visible}, {"scroll", Scroll},     {"combo", Combo},
    {"list", List},       {"progress", Progress}, {"click", Click},
};

const Command kCommands[] = {
    {"wait-window", WaitWindow},
    {"wait-gone", WaitGone},
    {"info", Info},
    {"screen", Screen},
    {"metrics", Metrics},
    {"send", Send},
    {"post", Post},
    {"redraw", Redraw},
    {"boxes", Boxes},
    {"box-ok", BoxOk},
    {"cursor", Cursor},
    {"midi-error", MidiError},
    {"preview-host", PreviewHost},
    {"children", Children},
    {"pixel", Pixel},
    {"foreground", Foreground},
    {"controls", Controls},
    {"template", Template},
    {"module-info", ModuleInfo},
    {"template-rects", TemplateRects},
    {"focus", Focus},
    {"command", SendCommand},
    {"setsel", SetSelection},
    {"hscroll", HorizontalScroll},
    {"move", Move},
    {"client-to-screen", ClientToScreenPoint},
    {"capture", Capture},
};

int RunControlCommand(int argc, char** argv, const ControlCommand& command) {
  DialogArguments args;
  HWND control = nullptr;
  if (const int failed = ReadControlArguments(argc, argv, 0, &args, &control)) return failed;
  return command.run(args.dialog, control);
}

// The command's exit code; -1 when there is no such command.
int Dispatch(int argc, char** argv) {
  for (const ControlCommand& command : kControlCommands) {
    if (std::strcmp(argv[1], command.name) == 0) return RunControlCommand(argc, argv, command);
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc, argv);
  }
  return -1;
}

int Run(int argc, char** argv) {
  const int result = Dispatch(argc, argv);
  if (result == -1) {
    std::printf("error unknown command %s\n", Field(argv[1]).c_str());
    if (!sessionMode) {
      std::fprintf(stderr, "usage: saver_driver COMMAND ARGS | session (see the source)\n");
    }
    return 2;
  }
  if (result == 2) {
    std::printf("error missing arguments\n");
    if (!sessionMode) std::fprintf(stderr, "saver_driver %s: missing arguments\n", argv[1]);
  }
  return result;
}

// ---- Session --------------------------------------------------------------------

// Lines of stdin, read by a thread of their own so that the main thread keeps
// handling its messages while it waits for the next command.
struct Input {
  CRITICAL_SECTION lock;
  HANDLE ready;  // set while lines wait or the input has ended
  std::deque<std::string> lines;
  bool ended = false;
} input;

void AddLine(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  EnterCriticalSection(&input.lock);
  input.lines.push_back(std::move(line));
  SetEvent(input.ready);
  LeaveCriticalSection(&input.lock);
}

DWORD WINAPI ReadInput(void*) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      AddLine(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) AddLine(pending);
  EnterCriticalSection(&input.lock);
  input.ended = true;
  SetEvent(input.ready);
  LeaveCriticalSection(&input.lock);
  return 0;
}

// The next command line; false once the input has ended.
bool NextLine(std::string* line) {
  for (;;) {
    EnterCriticalSection(&input.lock);
    const bool have = !input.lines.empty();
    if (have) {
      *line = std::move(input.lines.front());
      input.lines.pop_front();
    }
    const bool ended = input.ended;
    if (input.lines.empty() && !ended) ResetEvent(input.ready);
    LeaveCriticalSection(&input.lock);
    if (have) return true;
    if (ended) return false;
    if (MsgWaitForMultipleObjects(1, &input.ready, FALSE, INFINITE, QS_ALLINPUT) ==
        WAIT_OBJECT_0 + 1) {
      Pump(0);
    }
  }
}

// Splits a command line into words: spaces separate, double quotes hold spaces,
// and inside quotes \" \\ and \n stand for themselves. False on an open quote.
bool SplitWords(const std::string& line, std::vector<std::string>* words) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] != '"') {
        word += line[i++];
        continue;
      }
      for (++i;; ++i) {
        if (i == line.size()) return false;
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size()) {
          const char next = line[i + 1];
          if (next == '"' || next == '\\' || next == 'n') {
            word += next == 'n' ? '\n' : next;
            ++i;
            continue;
          }
        }
        word += line[i];
      }
      ++i;  // the closing quote
    }
    words->push_back(std::move(word));
  }
  return true;
}

// One answer per command line: its lines, then "end CODE"; blank lines get none.
int Session() {
  sessionMode = true;
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  InitializeCriticalSection(&input.lock);
  input.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE reader = CreateThread(nullptr, 0, ReadInput, nullptr, 0, nullptr);
  if (!input.ready || !reader) return 1;
  CloseHandle(reader);
  std::string line;
  while (NextLine(&line)) {
    std::vector<std::string> words;
    int code = 2;
    if (!SplitWords(line, &words)) {
      std::printf("error unbalanced quotes\n");
    } else if (words.empty()) {
      continue;
    } else if (words[0] == "quit") {
      break;
    } else {
      std::vector<char*> argv = {const_cast<char*>("saver_driver")};
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      code = Run(static_cast<int>(argv.size() - 1), argv.data());
    }
    std::printf("end %d\n", code);
    std::fflush(stdout);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "session") == 0) return Session();
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: saver_driver COMMAND ARGS | session (see the source)\n");
    return 2;
  }
  return Run(argc, argv);
}
