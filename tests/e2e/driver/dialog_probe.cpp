// Runs the configuration dialog (dialog IDD_CONFIGURE with ScreenSaverConfigureDialog,
// through our screen saver library exactly as quorvane.scr /c runs it) again
// and again inside this process, drives each run from a thread timer, and
// counts what the process holds before the first run and after each: GDI
// objects (the PEB's handle table; wine answers GetGuiResources with 0) and C
// heap bytes in use (_heapwalk). A dialog that gives back everything it made
// leaves both where they were.
//
//   dialog_probe runs N    one JSON line for the level before the first run
//                          ("run": 0), then one per run
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "process_measures.h"
#include "render/work_scheduler.h"
#include "windows/host/screen_saver.h"
#include "windows/resources/resource_ids.h"

namespace {

// ---- Measures -------------------------------------------------------------

using probe::GdiObjectCount;
using probe::HeapBytesInUse;

// ---- The script of one run ------------------------------------------------

// What a user does in one run, one step per timer tick, so that the dialog
// paints and handles its own messages between two steps.
enum class Act { click, select, scroll, wait, note, measure };

struct Step {
  Act act;
  int id;
  int value;          // select: the index; scroll: the request
  WORD notification;  // select: what the control tells its dialog
};

const Step kScript[] = {
    {Act::click, IDC_SWAP, 0, 0},        // Swap
    {Act::click, IDC_HOME, 0, 0},        // Home
    {Act::click, IDC_SWAP, 0, 0},        // Swap back
    {Act::click, IDC_ANTI_ALIAS, 0, 0},  // the anti-aliased preview
    {Act::select, IDC_ALGORITHM, 3, CBN_SELCHANGE},
    {Act::select, IDC_PALETTES, 2, LBN_SELCHANGE},
    {Act::select, IDC_CONSTANT, 4, CBN_SELENDOK},
    {Act::scroll, IDC_REDRAW_SPEED, SB_LINERIGHT, 0},
    {Act::scroll, IDC_MASTER_TEMPO, SB_LINELEFT, 0},
    {Act::click, IDC_PLAY_SAMPLE, 0, 0},
    {Act::note, IDC_PLAY_SAMPLE, 0, 0},
    {Act::measure, 0, 0, 0},
    {Act::wait, 0, 0, 0},  // a few sample ticks
    {Act::wait, 0, 0, 0},
    {Act::wait, 0, 0, 0},
    {Act::wait, 0, 0, 0},
    {Act::wait, 0, 0, 0},
    {Act::wait, 0, 0, 0},
    {Act::click, IDC_PLAY_SAMPLE, 0, 0},  // Stop
    {Act::note, IDC_PLAY_SAMPLE, 0, 0},
    {Act::click, IDC_DISCARD, 0, 0},
};
constexpr int kScriptLength = sizeof kScript / sizeof kScript[0];
constexpr UINT kStepMs = 50;
constexpr DWORD kRunLimitMs = 60000;

// Fixed-size records: the heap is being measured.
struct Run {
  int step = 0;
  int boxes = 0;
  bool timedOut = false;
  DWORD deadline = 0;
  bool busy = false;  // inside a step: a box it opened runs the timer again
  char notes[2][32] = {};
  int noteCount = 0;
  int gdiDuring = -1;  // while the dialog stands
  long long heapDuring = -1;
  HWND closed[32] = {};  // boxes already told to close
  int closedCount = 0;
};
Run run;

struct ThreadWindows {
  HWND dialog = nullptr;  // the one with a Discard button
  HWND box = nullptr;     // any other dialog window: a message box
};

BOOL CALLBACK SortWindow(HWND window, LPARAM context) {
  auto& found = *reinterpret_cast<ThreadWindows*>(context);
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::strcmp(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  if (GetDlgItem(window, IDC_DISCARD)) {
    found.dialog = window;
  } else {
    found.box = window;
  }
  return TRUE;
}

bool AlreadyClosed(HWND box) {
  for (int i = 0; i < run.closedCount; ++i) {
    if (run.closed[i] == box) return true;
  }
  return false;
}

void Perform(HWND dialog, const Step& step) {
  HWND control = GetDlgItem(dialog, step.id);
  switch (step.act) {
    case Act::click:
      SendMessageA(control, BM_CLICK, 0, 0);
      break;
    case Act::select:
      // A program's own selection sends no notification; the dialog gets the user's.
      SendMessageA(control, step.id == IDC_PALETTES ? LB_SETCURSEL : CB_SETCURSEL, step.value, 0);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(step.id, step.notification),
                   reinterpret_cast<LPARAM>(control));
      break;
    case Act::scroll:
      SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(step.value, 0),
                   reinterpret_cast<LPARAM>(control));
      break;
    case Act::note:
      if (run.noteCount < 2) GetWindowTextA(control, run.notes[run.noteCount++], 32);
      break;
    case Act::measure:
      run.gdiDuring = GdiObjectCount();
      run.heapDuring = HeapBytesInUse();
      break;
    case Act::wait:
      break;
  }
}

// Closes what boxes show (the box's own loop runs this timer too), then takes
// the next step once the dialog stands.
VOID CALLBACK TakeStep(HWND, UINT, UINT_PTR, DWORD) {
  ThreadWindows found;
  EnumThreadWindows(GetCurrentThreadId(), SortWindow, reinterpret_cast<LPARAM>(&found));
  if (found.box) {
    if (!AlreadyClosed(found.box)) {
      ++run.boxes;
      if (run.closedCount < 32) run.closed[run.closedCount++] = found.box;
    }
    PostMessageA(found.box, WM_COMMAND, IDOK, 0);
    return;
  }
  if (!found.dialog || run.busy) return;
  if (static_cast<LONG>(run.deadline - GetTickCount()) <= 0) {
    run.timedOut = true;
    EndDialog(found.dialog, 0);
    return;
  }
  if (run.step >= kScriptLength) return;
  run.busy = true;
  Perform(found.dialog, kScript[run.step++]);
  run.busy = false;
}

// The run's exit code (as the program's), with the script driving the dialog.
template <typename Body>
int Driven(Body body) {
  run = Run{};
  run.deadline = GetTickCount() + kRunLimitMs;
  const UINT_PTR timer = SetTimer(nullptr, 0, kStepMs, TakeStep);
  const int exitCode = body();
  KillTimer(nullptr, timer);
  return exitCode;
}

// ---- The warm-up dialog ---------------------------------------------------

// The first dialog of a process makes lasting objects of the system's own
// (common control classes, the check mark and arrow bitmaps, cached device
// contexts, the message box icons). A dialog of the probe's own, from the same
// template, whose controls are set up and driven like ours (a moved window,
// long combo lists, checked buttons, disabled ones, ranged bars, an owner-drawn
// list with focus and text, boxes at set-up) makes them first, so that the
// level before the first measured run already holds them and only what our
// dialog keeps shows as a difference.
void WarmUpControls(HWND dialog) {
  MoveWindow(dialog, 0, 0, 1024, GetSystemMetrics(SM_CYCAPTION) + 612, TRUE);
  for (const int combo : {IDC_CONSTANT, IDC_ALGORITHM, IDC_INSTRUMENT}) {
    for (int i = 0; i < 104; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "item %d", i);
      SendDlgItemMessageA(dialog, combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessageA(dialog, combo, CB_SETCURSEL, 1, 0);
  }
  for (int i = 0; i < 8; ++i) {
    SendDlgItemMessageA(dialog, IDC_PALETTES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("0"));
  }
  SendDlgItemMessageA(dialog, IDC_PALETTES, LB_SETCURSEL, 1, 0);
  SendDlgItemMessageA(dialog, IDC_CYCLE_FORWARD, BM_SETCHECK, BST_CHECKED, 0);
  SendDlgItemMessageA(dialog, IDC_MUTE, BM_SETCHECK, BST_CHECKED, 0);
  for (const int id : {IDC_PLAY_SAMPLE, IDC_ANTI_ALIAS, IDC_MASTER_TEMPO, IDC_INSTRUMENT})
    EnableWindow(GetDlgItem(dialog, id), FALSE);
  SetScrollRange(GetDlgItem(dialog, IDC_REDRAW_SPEED), SB_CTL, 1, 20, FALSE);
  SetScrollPos(GetDlgItem(dialog, IDC_REDRAW_SPEED), SB_CTL, 10, TRUE);
  SetScrollRange(GetDlgItem(dialog, IDC_MASTER_TEMPO), SB_CTL, 130, 400, FALSE);
  SetScrollPos(GetDlgItem(dialog, IDC_MASTER_TEMPO), SB_CTL, 200, TRUE);
  SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 549));
  SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 300, 0);
  LoadCursorA(nullptr, MAKEINTRESOURCEA(32515));  // the cross over the pictures
  MessageBoxA(dialog, "warm-up", "probe", MB_ICONERROR);
  MessageBoxA(dialog, "warm-up", "probe", MB_ICONWARNING);
  HDC screen = GetDC(dialog);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(dialog, screen);
}

void WarmUpItem(const DRAWITEMSTRUCT& item) {
  HBRUSH brush = CreateSolidBrush(RGB(255, 165, 0));
  FillRect(item.hDC, &item.rcItem, brush);
  DeleteObject(brush);
  LOGPEN style = {PS_SOLID, {1, 0}, RGB(0, 0, 255)};
  HPEN pen = CreatePenIndirect(&style);
  HGDIOBJ old = SelectObject(item.hDC, pen);
  MoveToEx(item.hDC, item.rcItem.left + 20, item.rcItem.top + 2, nullptr);
  LineTo(item.hDC, item.rcItem.left + 20, item.rcItem.bottom - 2);
  SelectObject(item.hDC, old);
  DeleteObject(pen);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
  RECT text = item.rcItem;
  SetBkMode(item.hDC, TRANSPARENT);
  DrawTextA(item.hDC, "1a", -1, &text, DT_SINGLELINE | DT_VCENTER);
}

INT_PTR CALLBACK WarmUpProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      WarmUpControls(dialog);
      return FALSE;
    case WM_DRAWITEM:
      WarmUpItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (wParam == MAKEWPARAM(IDC_DISCARD, BN_CLICKED)) EndDialog(dialog, 0);
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

void PrintLevel(int number, int exitCode) {
  const int gdi = GdiObjectCount();
  const long long heap = HeapBytesInUse();
  std::printf(
      "{\"run\": %d, \"exit\": %d, \"steps\": %d, \"finished\": %s, \"timed_out\": %s, "
      "\"boxes\": %d, \"notes\": [\"%s\", \"%s\"], \"gdi_during\": %d, \"heap_during\": %lld, "
      "\"gdi\": %d, \"heap\": %lld}\n",
      number, exitCode, run.step, run.step == kScriptLength ? "true" : "false",
      run.timedOut ? "true" : "false", run.boxes, run.notes[0], run.notes[1], run.gdiDuring,
      run.heapDuring, gdi, heap);
}

int Runs(int count) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!FindResourceA(instance, MAKEINTRESOURCEA(IDD_CONFIGURE), MAKEINTRESOURCEA(5))) {
    std::fprintf(stderr, "dialog_probe: no dialog %d in the resources\n", IDD_CONFIGURE);
    return 1;
  }
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const int warmUp = Driven([&] {
    return static_cast<int>(
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_CONFIGURE), nullptr, WarmUpProcedure, 0));
  });
  // The first threads of a process make lasting records of the threads
  // library's own, which it reuses for every later thread: as many threads as
  // the dialog's renders take, started and ended once, make them first.
  { const WorkScheduler threads(DefaultRenderThreads()); }
  PrintLevel(0, warmUp);
  for (int k = 1; k <= count; ++k) {
    const int exitCode = Driven([&] {
      SaverCommand command;
      command.mode = SaverMode::configure;
      return RunScreenSaver(instance, command);
    });
    PrintLevel(k, exitCode);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered output: no stdio buffer appears in the heap between two measures.
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 3 && std::strcmp(argv[1], "runs") == 0) {
    const int count = std::atoi(argv[2]);
    if (count >= 1 && count <= 100) return Runs(count);
  }
  std::fprintf(stderr, "usage: dialog_probe runs N (1..100)\n");
  return 2;
}
