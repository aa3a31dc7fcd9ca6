// Runs the saver's own objects (the screen saver library and the saver window,
// linked exactly as in quorvane.scr) inside this process, where what the saver
// asks of the system can be seen: the timers it sets and kills, the GDI objects
// and heap blocks it holds, the module state it leaves, the splash blit.
// A few imports of this program are redirected to recorders that call the real
// functions. Wine answers the questions only in-process (GDI counts) or not at
// all (timer intervals), hence this program beside the cross-process driver.
//
//   saver_probe rounds N W H [MS [FAIL]]  N saver runs in a W x H parent, each until
//                                     the saver has cycled (or for MS ms); one JSON line
//                                     each. FAIL: the view's memory DC ("dc"), its splash
//                                     ("splash") or its DIB section ("dib") cannot be made
//   saver_probe snapshot W H N OUT.rgb  the window's pixels right after its Nth blit
//                                     (1: the splash; 2, 3, ...: the cycle ticks)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "explorer/module/music_state.h"
#include "explorer/module/palette_store.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "platform/win32/win32_targets.h"
#include "process_measures.h"
#include "render/palette_file.h"
#include "windows/host/screen_saver.h"

namespace {

// ---- Import redirection ---------------------------------------------------

// Replaces this program's import of module!name by replacement; returns the original.
void* Redirect(const char* module, const char* name, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleA(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
  for (; descriptor->Name != 0; ++descriptor) {
    if (_stricmp(reinterpret_cast<char*>(base + descriptor->Name), module) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) != 0) continue;
      DWORD protection;
      VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
      void* original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(void*), protection, &protection);
      return original;
    }
  }
  std::fprintf(stderr, "saver_probe: no import %s!%s\n", module, name);
  std::exit(3);
}

// Fixed-size records: the heap is being measured.
struct TimerCall {
  HWND window;
  UINT_PTR id;
  UINT interval;
  UINT_PTR result;
  bool kill;
};
TimerCall timerCalls[64];
int timerCallCount = 0;

decltype(&SetTimer) realSetTimer;
decltype(&KillTimer) realKillTimer;
decltype(&BitBlt) realBitBlt;

// A system without the resources for one of the view's objects.
HDC WINAPI FailCreateCompatibleDC(HDC) { return nullptr; }
HBITMAP WINAPI FailLoadBitmapA(HINSTANCE, LPCSTR) { return nullptr; }
HBITMAP WINAPI FailCreateDIBSection(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD) {
  return nullptr;
}

// True for a known name.
bool InstallFailure(const char* what) {
  if (std::strcmp(what, "dc") == 0) {
    Redirect("gdi32.dll", "CreateCompatibleDC", reinterpret_cast<void*>(FailCreateCompatibleDC));
  } else if (std::strcmp(what, "splash") == 0) {
    Redirect("user32.dll", "LoadBitmapA", reinterpret_cast<void*>(FailLoadBitmapA));
  } else if (std::strcmp(what, "dib") == 0) {
    Redirect("gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(FailCreateDIBSection));
  } else {
    return std::strcmp(what, "none") == 0;
  }
  return true;
}

UINT_PTR WINAPI RecordSetTimer(HWND window, UINT_PTR id, UINT interval, TIMERPROC procedure) {
  const UINT_PTR result = realSetTimer(window, id, interval, procedure);
  if (timerCallCount < 64) timerCalls[timerCallCount++] = {window, id, interval, result, false};
  return result;
}

BOOL WINAPI RecordKillTimer(HWND window, UINT_PTR id) {
  const BOOL result = realKillTimer(window, id);
  if (timerCallCount < 64) timerCalls[timerCallCount++] = {window, id, 0, UINT_PTR(result), true};
  return result;
}

// ---- Measures -------------------------------------------------------------

using probe::GdiObjectCount;
using probe::HeapBytesInUse;

int MidiHandlesOpen() {
  HMODULE winmm = GetModuleHandleA("winmm.dll");
  auto count = reinterpret_cast<LONG(WINAPI*)()>(
      winmm ? reinterpret_cast<void*>(GetProcAddress(winmm, "RecorderOpenHandles")) : nullptr);
  return count ? static_cast<int>(count()) : -1;  // -1: the system's own winmm
}

// ---- One saver run in a parent window of ours -----------------------------

constexpr UINT_PTR kWatchTimer = 77;
constexpr DWORD kRoundLimitMs = 20000;

struct Round {
  HWND parent = nullptr;
  HWND saver = nullptr;
  int startOffset = 0;
  int startColumn = 0;
  bool wantMusic = false;
  int gdiDuring = -1;
  DWORD deadline = 0;
  DWORD fixedEnd = 0;  // with a fixed run time: when the run ends
  bool fixedRun = false;
  bool timedOut = false;
  // snapshot mode
  const char* snapshotPath = nullptr;
  int snapshotBlit = 0;  // which blit of the run
  int blits = 0;
  bool snapshotTaken = false;
  int blitX = 0, blitY = 0, blitWidth = 0, blitHeight = 0;
  int cycleOffset = 0;
};
Round round;

int Distance(int a, int b) { return a > b ? a - b : b - a; }

// Two cycle ticks, and two music ticks when music plays: the saver is running.
bool SaverHasRun() {
  if (!round.saver || !win32::UploadSurfaceOf(platform::UploadTarget::view).bitmap) return false;
  if (Distance(saverSettings.cycleOffset, round.startOffset) < 2) return false;
  if (round.wantMusic && !saverSettings.mute) {
    const int steps =
        (sequencerState.column - round.startColumn + kMusicGridColumns) % kMusicGridColumns;
    if (steps < 2) return false;
  }
  return true;
}

LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kWatchTimer) {
    round.saver = screenSaverWindow;
    const bool expired = static_cast<LONG>(round.deadline - GetTickCount()) <= 0;
    const bool done = round.snapshotPath ? round.snapshotTaken
                      : round.fixedRun   ? static_cast<LONG>(round.fixedEnd - GetTickCount()) <= 0
                                         : SaverHasRun();
    if (done || expired) {
      round.timedOut = !done;
      round.gdiDuring = GdiObjectCount();
      KillTimer(window, kWatchTimer);
      DestroyWindow(window);  // takes the preview with it
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void WriteSnapshot(HWND saver) {
  RECT client;
  GetClientRect(saver, &client);
  const int width = client.right, height = client.bottom;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC windowDC = GetDC(saver);
  HDC memory = CreateCompatibleDC(windowDC);
  HBITMAP section = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, section);
  realBitBlt(memory, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
  GdiFlush();
  std::FILE* out = std::fopen(round.snapshotPath, "wb");
  const auto* pixels = static_cast<const unsigned char*>(bits);
  for (int i = 0; out && i < width * height; ++i) {
    const unsigned char rgb[3] = {pixels[4 * i + 2], pixels[4 * i + 1], pixels[4 * i]};
    std::fwrite(rgb, 1, 3, out);
  }
  if (out) std::fclose(out);
  SelectObject(memory, old);
  DeleteObject(section);
  DeleteDC(memory);
  ReleaseDC(saver, windowDC);
}

// The first blit of a saver run is the splash, inside the first erase; each
// cycle tick makes one more.
BOOL WINAPI RecordBitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx,
                         int sy, DWORD rop) {
  const BOOL result = realBitBlt(target, x, y, width, height, source, sx, sy, rop);
  if (round.snapshotPath && !round.snapshotTaken && screenSaverWindow &&
      ++round.blits == round.snapshotBlit) {
    round.snapshotTaken = true;
    round.blitX = x;
    round.blitY = y;
    round.blitWidth = width;
    round.blitHeight = height;
    round.cycleOffset = saverSettings.cycleOffset;
    WriteSnapshot(screenSaverWindow);
  }
  return result;
}

HWND MakeParent(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ParentProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = "QuorvaneProbeParent";
    registered = RegisterClassA(&windowClass) != 0;
  }
  return CreateWindowExA(0, "QuorvaneProbeParent", "probe", WS_POPUP | WS_VISIBLE, 0, 0, width,
                         height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

int RunRound(int width, int height, int runMs) {
  round = Round{};
  round.deadline = GetTickCount() + kRoundLimitMs;
  round.fixedRun = runMs > 0;
  round.fixedEnd = GetTickCount() + static_cast<DWORD>(runMs);
  round.parent = MakeParent(width, height);
  if (!round.parent) return -1;
  // The settings as the saver will load them, to know when it has run.
  LoadSettings();
  round.startOffset = saverSettings.cycleOffset;
  round.wantMusic = !saverSettings.mute;
  round.startColumn = sequencerState.column;
  SetTimer(round.parent, kWatchTimer, 20, nullptr);
  SaverCommand command;
  command.mode = SaverMode::preview;
  command.window = reinterpret_cast<std::uintptr_t>(round.parent);
  return RunScreenSaver(GetModuleHandleA(nullptr), command);
}

void InstallRecorders() {
  realSetTimer = reinterpret_cast<decltype(&SetTimer)>(
      Redirect("user32.dll", "SetTimer", reinterpret_cast<void*>(RecordSetTimer)));
  realKillTimer = reinterpret_cast<decltype(&KillTimer)>(
      Redirect("user32.dll", "KillTimer", reinterpret_cast<void*>(RecordKillTimer)));
  realBitBlt = reinterpret_cast<decltype(&BitBlt)>(
      Redirect("gdi32.dll", "BitBlt", reinterpret_cast<void*>(RecordBitBlt)));
}

void PrintTimerCalls(HWND saver) {
  std::printf("\"timers\": [");
  const char* separator = "";
  for (int i = 0; i < timerCallCount; ++i) {
    const TimerCall& call = timerCalls[i];
    if (call.window != saver) continue;
    std::printf("%s{\"call\": \"%s\", \"id\": %llu, \"interval\": %u, \"result\": %llu}", separator,
                call.kill ? "kill" : "set", static_cast<unsigned long long>(call.id), call.interval,
                static_cast<unsigned long long>(call.result));
    separator = ", ";
  }
  std::printf("]");
}

int Rounds(int count, int width, int height, int runMs) {
  for (int k = 1; k <= count; ++k) {
    timerCallCount = 0;
    const int gdiBefore = GdiObjectCount();
    const int exitCode = RunRound(width, height, runMs);
    const int gdiAfter = GdiObjectCount();
    const long long heapAfter = HeapBytesInUse();
    const RenderState& r = renderState;
    std::printf(
        "{\"round\": %d, \"exit\": %d, \"timed_out\": %s, \"gdi_before\": %d, "
        "\"gdi_during\": %d, \"gdi_after\": %d, \"heap_after\": %lld, "
        "\"midi_open_handles\": %d, \"mute\": %d, \"state\": {\"width\": %d, "
        "\"height\": %d, \"index_capacity\": %zu, \"pixel_capacity\": %zu, "
        "\"palette\": %d, \"saver_palette\": %d, \"view_dc\": %d, \"view_bitmap\": %d, "
        "\"palette_path_heap\": %d, \"saver_window\": %d}, ",
        k, exitCode, round.timedOut ? "true" : "false", gdiBefore, round.gdiDuring, gdiAfter,
        heapAfter, MidiHandlesOpen(), saverSettings.mute ? 1 : 0, r.width, r.height,
        r.indexImage.capacity(), r.pixelImage.capacity(), r.palette != nullptr,
        saverPalette != nullptr,
        win32::UploadSurfaceOf(platform::UploadTarget::view).memoryDC != nullptr,
        win32::UploadSurfaceOf(platform::UploadTarget::view).bitmap != nullptr,
        paletteFilePath.capacity() > std::string().capacity(), screenSaverWindow != nullptr);
    PrintTimerCalls(round.saver);
    std::printf("}\n");
  }
  return 0;
}

int Snapshot(int width, int height, int blit, const char* path) {
  round = Round{};
  round.snapshotPath = path;
  round.snapshotBlit = blit;
  round.deadline = GetTickCount() + kRoundLimitMs;
  round.parent = MakeParent(width, height);
  if (!round.parent) return 1;
  SetTimer(round.parent, kWatchTimer, 20, nullptr);
  SaverCommand command;
  command.mode = SaverMode::preview;
  command.window = reinterpret_cast<std::uintptr_t>(round.parent);
  const int exitCode = RunScreenSaver(GetModuleHandleA(nullptr), command);
  std::printf(
      "{\"exit\": %d, \"taken\": %s, \"x\": %d, \"y\": %d, \"width\": %d, "
      "\"height\": %d, \"cycle_offset\": %d}\n",
      exitCode, round.snapshotTaken ? "true" : "false", round.blitX, round.blitY, round.blitWidth,
      round.blitHeight, round.cycleOffset);
  return round.snapshotTaken ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered output: no stdio buffer appears in the heap between two measures.
  setvbuf(stdout, nullptr, _IONBF, 0);
  InstallRecorders();
  if (argc >= 5 && argc <= 7 && std::strcmp(argv[1], "rounds") == 0 &&
      (argc < 7 || InstallFailure(argv[6]))) {
    return Rounds(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                  argc >= 6 ? std::atoi(argv[5]) : 0);
  }
  if (argc == 6 && std::strcmp(argv[1], "snapshot") == 0) {
    return Snapshot(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  }
  std::fprintf(stderr,
               "usage: saver_probe rounds N W H [MS [none|dc|splash|dib]] | "
               "snapshot W H N OUT.rgb\n");
  return 2;
}
