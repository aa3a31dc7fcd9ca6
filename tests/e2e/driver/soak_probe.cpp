// A long run of the saver or of the configuration dialog inside this process,
// where what it holds can be counted (GDI objects from the PEB's handle table,
// C heap bytes in use), to show that nothing grows while it runs.
//
//   soak_probe saver SECONDS INTERVAL_MS   the full-screen saver as the settings
//                                          file has it, closed after SECONDS; one
//                                          JSON line every INTERVAL_MS, then one
//                                          after it closed
//   soak_probe dialog SECONDS              dialog IDD_CONFIGURE driven round a loop of its
//                                          commands, zooms, swaps and sample
//                                          playback until SECONDS have passed (and
//                                          3 loops at least), then Discard; one JSON
//                                          line at the end of each loop, then one
//                                          after it closed
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/music_state.h"
#include "explorer/module/settings.h"
#include "process_measures.h"
#include "windows/host/screen_saver.h"
#include "windows/resources/resource_ids.h"

namespace {

DWORD startTick = 0;
DWORD Elapsed() { return GetTickCount() - startTick; }

int MidiHandlesOpen() {
  HMODULE winmm = GetModuleHandleA("winmm.dll");
  auto count = reinterpret_cast<LONG(WINAPI*)()>(
      winmm ? reinterpret_cast<void*>(GetProcAddress(winmm, "RecorderOpenHandles")) : nullptr);
  return count ? static_cast<int>(count()) : -1;  // -1: the system's own winmm
}

// Runs one role with a thread timer calling `tick` from inside its message loop.
int RunDriven(SaverMode mode, UINT tickMs, TIMERPROC tick) {
  startTick = GetTickCount();
  const UINT_PTR timer = SetTimer(nullptr, 0, tickMs, tick);
  SaverCommand command;
  command.mode = mode;
  const int exitCode = RunScreenSaver(GetModuleHandleA(nullptr), command);
  KillTimer(nullptr, timer);
  return exitCode;
}

// ---- The saver ----------------------------------------------------------------

struct SaverSoak {
  DWORD seconds = 0;
  DWORD intervalMs = 0;
  DWORD nextSample = 0;
  int startOffset = 0;
  bool started = false;
  long long musicSteps = 0;  // sequencer columns passed, counted every tracking tick
  int lastColumn = 0;
  bool closing = false;
};
SaverSoak saver;

constexpr UINT kTrackMs = 100;

// Runs in the saver's own message loop.
VOID CALLBACK TrackSaver(HWND, UINT, UINT_PTR, DWORD) {
  if (!screenSaverWindow || saver.closing) return;
  if (!saver.started) {
    saver.started = true;
    saver.startOffset = saverSettings.cycleOffset;
    saver.lastColumn = sequencerState.column;
  }
  saver.musicSteps +=
      (sequencerState.column - saver.lastColumn + kMusicGridColumns) % kMusicGridColumns;
  saver.lastColumn = sequencerState.column;
  if (static_cast<LONG>(GetTickCount() - saver.nextSample) >= 0) {
    saver.nextSample += saver.intervalMs;
    std::printf(
        "{\"t\": %lu, \"gdi\": %d, \"heap\": %lld, \"cycles\": %d, \"music_steps\": %lld, "
        "\"midi_open\": %d, \"mute\": %d}\n",
        Elapsed(), probe::GdiObjectCount(), probe::HeapBytesInUse(),
        saverSettings.cycleOffset - saver.startOffset, saver.musicSteps, MidiHandlesOpen(),
        saverSettings.mute ? 1 : 0);
  }
  if (Elapsed() >= saver.seconds * 1000) {
    saver.closing = true;
    PostMessageA(screenSaverWindow, WM_CLOSE, 0, 0);
  }
}

int SoakSaver(DWORD seconds, DWORD intervalMs) {
  saver.seconds = seconds;
  saver.intervalMs = intervalMs;
  saver.nextSample = GetTickCount();
  const int exitCode = RunDriven(SaverMode::saver, kTrackMs, TrackSaver);
  std::printf(
      "{\"end\": true, \"t\": %lu, \"exit\": %d, \"closed_by_probe\": %s, \"gdi\": %d, "
      "\"heap\": %lld, \"midi_open\": %d}\n",
      Elapsed(), exitCode, saver.closing ? "true" : "false", probe::GdiObjectCount(),
      probe::HeapBytesInUse(), MidiHandlesOpen());
  return exitCode;
}

// ---- The dialog ---------------------------------------------------------------

// One user action per timer tick, so that the dialog paints and handles its
// own messages between two of them.
enum class Act { click, select, scroll, mouse, wheel, move, wait, note, endOfLoop };
enum Where { largeView, smallMap, outside };

struct Step {
  Act act;
  int id;      // control; mouse: the button message
  int value;   // select: the item (-1: next one each loop); scroll: the request; wheel: delta
  int where;   // mouse, wheel and move: a Where
  int across;  // mouse, wheel and move: position in tenths of the picture's width and height
  int down;
};

constexpr int kNext = -1;
constexpr WORD kSelChange = 1, kSelEndOk = 9;

// Every algorithm, palette, preset c, instrument, both pictures' mouse actions,
// the anti-aliased preview, Swap and Home, the scroll bars, Mute, and the sample
// played for a few ticks; the loop ends where it began: Julia view at home,
// not swapped, the sample stopped, Escape Time.
const Step kLoop[] = {
    {Act::select, IDC_ALGORITHM, 1, 0, 0, 0},
    {Act::select, IDC_ALGORITHM, 2, 0, 0, 0},
    {Act::select, IDC_ALGORITHM, 3, 0, 0, 0},
    {Act::select, IDC_ALGORITHM, 4, 0, 0, 0},
    {Act::select, IDC_ALGORITHM, 5, 0, 0, 0},
    {Act::select, IDC_ALGORITHM, 6, 0, 0, 0},
    {Act::select, IDC_ALGORITHM, 0, 0, 0, 0},
    {Act::select, IDC_PALETTES, kNext, 0, 0, 0},
    {Act::select, IDC_CONSTANT, kNext, 0, 0, 0},
    {Act::select, IDC_INSTRUMENT, kNext, 0, 0, 0},
    {Act::mouse, WM_LBUTTONUP, 0, largeView, 3, 4},  // zoom in
    {Act::mouse, WM_LBUTTONUP, 0, largeView, 6, 5},
    {Act::mouse, WM_RBUTTONUP, 0, largeView, 5, 5},  // zoom out
    {Act::mouse, WM_MBUTTONUP, 0, largeView, 4, 6},  // orbit trace
    {Act::wheel, 0, 120, largeView, 5, 5},
    {Act::wheel, 0, -240, largeView, 5, 5},
    {Act::move, 0, 0, largeView, 2, 2},  // the status line
    {Act::move, 0, 0, smallMap, 7, 3},
    {Act::move, 0, 0, outside, 0, 0},
    {Act::mouse, WM_LBUTTONUP, 0, smallMap, 6, 3},  // pick c
    {Act::click, IDC_ANTI_ALIAS, 0, 0, 0, 0},
    {Act::click, IDC_SWAP, 0, 0, 0, 0},
    {Act::mouse, WM_MBUTTONUP, 0, largeView, 3, 3},  // pick c in the plane
    {Act::mouse, WM_LBUTTONUP, 0, largeView, 4, 4},
    {Act::mouse, WM_RBUTTONUP, 0, largeView, 4, 4},
    {Act::click, IDC_HOME, 0, 0, 0, 0},
    {Act::click, IDC_SWAP, 0, 0, 0, 0},
    {Act::scroll, IDC_REDRAW_SPEED, SB_LINERIGHT, 0, 0, 0},
    {Act::scroll, IDC_REDRAW_SPEED, SB_LINELEFT, 0, 0, 0},
    {Act::scroll, IDC_MASTER_TEMPO, SB_PAGELEFT, 0, 0, 0},
    {Act::scroll, IDC_MASTER_TEMPO, SB_PAGERIGHT, 0, 0, 0},
    {Act::click, IDC_MUTE, 0, 0, 0, 0},
    {Act::click, IDC_MUTE, 0, 0, 0, 0},
    {Act::click, IDC_PLAY_SAMPLE, 0, 0, 0, 0},
    {Act::note, IDC_PLAY_SAMPLE, 0, 0, 0, 0},
    {Act::wait, 0, 0, 0, 0, 0},
    {Act::wait, 0, 0, 0, 0, 0},
    {Act::wait, 0, 0, 0, 0, 0},
    {Act::wait, 0, 0, 0, 0, 0},
    {Act::click, IDC_PLAY_SAMPLE, 0, 0, 0, 0},  // Stop
    {Act::click, IDC_HOME, 0, 0, 0, 0},
    {Act::endOfLoop, 0, 0, 0, 0, 0},
};
constexpr int kLoopLength = sizeof kLoop / sizeof kLoop[0];
constexpr UINT kStepMs = 40;
// However short the run, enough loops to compare: the first makes what later ones reuse.
constexpr int kMinimumLoops = 3;

// Fixed-size records: the heap is being measured.
struct DialogSoak {
  DWORD seconds = 0;
  int loop = 0;
  int step = 0;
  bool busy = false;
  bool ending = false;
  int boxes = 0;
  int sampleNotes = 0;  // how often the button said "Stop" while the sample played
  int mouseMisses = 0;  // cursor not where it was put
  HWND lastBox = nullptr;
};
DialogSoak dialog;

BOOL CALLBACK FindWindows(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<HWND*>(context);
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  if (std::strcmp(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  found[GetDlgItem(window, IDC_DISCARD) ? 0 : 1] = window;
  return TRUE;
}

POINT PicturePoint(int where, int across, int down) {
  const ConfigDialogState& d = configDialogState;
  const PixelRect& r = where == largeView ? d.largeViewRect : d.smallMapRect;
  if (where == outside) return POINT{2, 2};
  return POINT{r.left + (r.right - r.left) * across / 10, r.top + (r.bottom - r.top) * down / 10};
}

// Puts the pointer on a client point, as a user's hand would before a click.
void PointAt(HWND window, POINT at) {
  ClientToScreen(window, &at);
  SetCursorPos(at.x, at.y);
  POINT now;
  GetCursorPos(&now);
  if (now.x != at.x || now.y != at.y) ++dialog.mouseMisses;
}

int NextItem(HWND control, int id) {
  const UINT count = id == IDC_PALETTES ? LB_GETCOUNT : CB_GETCOUNT;
  const int items = static_cast<int>(SendMessageA(control, count, 0, 0));
  return items > 0 ? (dialog.loop * 7 + 1) % items : 0;
}

void PrintLoop(HWND window) {
  std::printf(
      "{\"loop\": %d, \"t\": %lu, \"gdi\": %d, \"heap\": %lld, \"boxes\": %d, "
      "\"sample_notes\": %d, \"mouse_misses\": %d, \"swapped\": %d, \"playing\": %d, "
      "\"midi_open\": %d}\n",
      dialog.loop, Elapsed(), probe::GdiObjectCount(), probe::HeapBytesInUse(), dialog.boxes,
      dialog.sampleNotes, dialog.mouseMisses, configDialogState.swapped ? 1 : 0,
      configDialogState.samplePlaying ? 1 : 0, MidiHandlesOpen());
  if (Elapsed() >= dialog.seconds * 1000 && dialog.loop + 1 >= kMinimumLoops) {
    dialog.ending = true;
    SendMessageA(GetDlgItem(window, IDC_DISCARD), BM_CLICK, 0, 0);
  }
}

void Perform(HWND window, const Step& step) {
  HWND control = step.id > 0 ? GetDlgItem(window, step.id) : nullptr;
  switch (step.act) {
    case Act::click:
      SendMessageA(control, BM_CLICK, 0, 0);
      break;
    case Act::select: {
      // A program's own selection sends no notification; the dialog gets the user's.
      const int item = step.value == kNext ? NextItem(control, step.id) : step.value;
      SendMessageA(control, step.id == IDC_PALETTES ? LB_SETCURSEL : CB_SETCURSEL, item, 0);
      const WORD code = step.id == IDC_CONSTANT ? kSelEndOk : kSelChange;
      SendMessageA(window, WM_COMMAND, MAKEWPARAM(step.id, code),
                   reinterpret_cast<LPARAM>(control));
      break;
    }
    case Act::scroll:
      SendMessageA(window, WM_HSCROLL, MAKEWPARAM(step.value, 0),
                   reinterpret_cast<LPARAM>(control));
      break;
    case Act::mouse:
    case Act::move:
    case Act::wheel: {
      const POINT at = PicturePoint(step.where, step.across, step.down);
      PointAt(window, at);
      const LPARAM position = MAKELPARAM(at.x, at.y);
      if (step.act == Act::mouse) SendMessageA(window, static_cast<UINT>(step.id), 0, position);
      if (step.act == Act::move) SendMessageA(window, WM_MOUSEMOVE, 0, position);
      if (step.act == Act::wheel) {
        SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, step.value), position);
      }
      break;
    }
    case Act::note: {
      char text[32] = {};
      GetWindowTextA(control, text, sizeof text);
      if (std::strcmp(text, "Stop") == 0) ++dialog.sampleNotes;
      break;
    }
    case Act::wait:
      break;
    case Act::endOfLoop:
      PrintLoop(window);
      ++dialog.loop;
      break;
  }
}

// Closes any box (its own loop runs this timer too), then takes the next step.
VOID CALLBACK TakeStep(HWND, UINT, UINT_PTR, DWORD) {
  HWND found[2] = {};
  EnumThreadWindows(GetCurrentThreadId(), FindWindows, reinterpret_cast<LPARAM>(found));
  if (found[1]) {
    if (found[1] != dialog.lastBox) ++dialog.boxes;
    dialog.lastBox = found[1];
    PostMessageA(found[1], WM_COMMAND, IDOK, 0);
    return;
  }
  if (!found[0] || dialog.busy || dialog.ending) return;
  dialog.busy = true;
  Perform(found[0], kLoop[dialog.step]);
  dialog.step = (dialog.step + 1) % kLoopLength;
  dialog.busy = false;
}

int SoakDialog(DWORD seconds) {
  dialog.seconds = seconds;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const int exitCode = RunDriven(SaverMode::configure, kStepMs, TakeStep);
  std::printf(
      "{\"end\": true, \"t\": %lu, \"exit\": %d, \"loops\": %d, \"gdi\": %d, \"heap\": %lld, "
      "\"midi_open\": %d}\n",
      Elapsed(), exitCode, dialog.loop, probe::GdiObjectCount(), probe::HeapBytesInUse(),
      MidiHandlesOpen());
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered output: no stdio buffer appears in the heap between two measures.
  setvbuf(stdout, nullptr, _IONBF, 0);
  const DWORD seconds = argc >= 3 ? static_cast<DWORD>(std::atoi(argv[2])) : 0;
  if (argc == 4 && std::strcmp(argv[1], "saver") == 0 && seconds > 0 && std::atoi(argv[3]) > 0) {
    return SoakSaver(seconds, static_cast<DWORD>(std::atoi(argv[3])));
  }
  if (argc == 3 && std::strcmp(argv[1], "dialog") == 0 && seconds > 0) return SoakDialog(seconds);
  std::fprintf(stderr, "usage: soak_probe saver SECONDS INTERVAL_MS | dialog SECONDS\n");
  return 2;
}
