// The running saver's window: creation loads what the picture and the music
// need, each background erase renders the view afresh, the cycle timer moves
// the colours and the music timer plays, and destruction gives everything back.
// The same procedure serves the full-screen saver and the preview.
#include <windows.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/saver_timing.h"
#include "explorer/module/music_state.h"
#include "explorer/module/palette_store.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "music/midi_output.h"
#include "platform/win32/callback_guard.h"
#include "platform/win32/gdi_owners.h"
#include "platform/win32/win32_targets.h"
#include "render/palette_file.h"
#include "windows/dialog/win32/setting_names.h"
#include "windows/host/screen_saver.h"
#include "windows/resources/resource_ids.h"

namespace {

constexpr UINT_PTR kCycleTimerId = 1;
constexpr UINT_PTR kMusicTimerId = 2;
constexpr COLORREF kEraseColour = 4;  // red 4, green 0, blue 0: near-black

// The drawing objects of the view, all made at a background erase in the
// order of the members and given back in the reverse order with the view: the
// memory DC's own bitmap goes back in, then the bitmaps and the DC are deleted.
struct SaverView {
  explicit SaverView(HDC windowDC) : memoryDC(windowDC), selection(memoryDC.get(), nullptr) {}
  win32::MemoryDC memoryDC;
  win32::Bitmap splash;
  win32::Bitmap bitmap;             // the DIB section that is the pixel image
  win32::SelectedObject selection;  // the splash, then the view's bitmap
};

// None before the first erase, and none where a view could not be made whole.
std::optional<SaverView> view;
UINT_PTR cycleTimer = 0;  // the id SetTimer returned; 0 while not set
UINT_PTR musicTimer = 0;

HINSTANCE InstanceOf(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}

void StartMusic(HWND window) {
  const unsigned result = OpenMidiOutput();
  if (result != 0) {
    saverSettings.mute = true;  // silent for this run; the settings file keeps its value
    ReportMidiError(result);
    return;
  }
  SetUpInstrument(saverSettings.instrument);
  BuildMusicGrid();
  musicTimer =
      SetTimer(window, kMusicTimerId, static_cast<UINT>(saverSettings.masterTempo), nullptr);
}

void OnCreate(HWND window) {
  LoadSettingNames(InstanceOf(window));
  LoadSettings();
  if (!LoadPalette()) MakeGreyPalette();
  if (!saverSettings.mute) StartMusic(window);
  cycleTimer = SetTimer(window, kCycleTimerId, CycleInterval(saverSettings.redrawSpeed), nullptr);
}

void ReleaseViewObjects() {
  win32::ClearUploadSurface(platform::UploadTarget::view);
  view.reset();
  ReleaseView();
}

void FillNearBlack(HDC windowDC, const RECT& client) {
  const win32::Brush brush(CreateSolidBrush(kEraseColour));
  if (brush) FillRect(windowDC, &client, brush.get());
}

void ShowSplash(HWND window, HDC windowDC, const RECT& client) {
  view->splash = win32::Bitmap(LoadBitmapA(InstanceOf(window), MAKEINTRESOURCEA(IDB_SPLASH)));
  BITMAP splash;
  if (!view->splash || !GetObjectA(view->splash.get(), sizeof splash, &splash)) return;
  view->selection.Select(view->splash.get());
  BitBlt(windowDC, CentredOffset(client.right, splash.bmWidth),
         CentredOffset(client.bottom, splash.bmHeight), splash.bmWidth, splash.bmHeight,
         view->memoryDC.get(), 0, 0, SRCCOPY);
}

// The view's pixels are the DIB section's; only the indices take memory here.
bool AllocateImages(int width, int height) {
  try {
    SetViewSize(width, height,
                platform::UploadDestination(platform::UploadTarget::view, width, height));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The view's bitmap: a bottom-up 32-bit DIB section, laid out as the pixel
// image, so that the render and each cycling step write its pixels directly.
HBITMAP CreateViewBitmap(HDC windowDC, int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  return CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// Without the memory, the bitmap or a palette the saver runs on without a
// picture; a window with no area renders nothing until it has one.
void BuildView(HWND window, HDC windowDC, const RECT& client) {
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width <= 0 || height <= 0 || !renderState.palette) return;
  view.emplace(windowDC);
  if (!view->memoryDC.get()) {
    view.reset();
    return;
  }
  ShowSplash(window, windowDC, client);
  view->bitmap = win32::Bitmap(CreateViewBitmap(windowDC, width, height));
  if (!view->bitmap) {
    ReleaseViewObjects();
    return;
  }
  view->selection.Select(view->bitmap.get());
  win32::SetUploadSurface(platform::UploadTarget::view, view->memoryDC.get(), view->bitmap.get(),
                          width, height);
  if (!AllocateImages(width, height)) {
    ReleaseViewObjects();
    return;
  }
  RenderView();
}

void OnEraseBackground(HWND window) {
  const win32::WindowDC windowDC(window);
  if (!windowDC.get()) return;
  RECT client;
  GetClientRect(window, &client);
  FillNearBlack(windowDC.get(), client);
  ReleaseViewObjects();
  BuildView(window, windowDC.get(), client);
}

void OnCycleTick(HWND window) {
  if (!view) return;  // no view before the first erase, or none could be made
  saverSettings.cycleForward ? CycleForward() : CycleBackward();
  const win32::WindowDC windowDC(window);
  if (!windowDC.get()) return;
  BitBlt(windowDC.get(), 0, 0, renderState.width, renderState.height, view->memoryDC.get(), 0, 0,
         SRCCOPY);
}

void OnTimer(HWND window, WPARAM id) {
  if (id == kCycleTimerId) OnCycleTick(window);
  if (id == kMusicTimerId && musicTimer) SequencerStep();
}

// The mirror of creation and erase.
void OnDestroy(HWND window) {
  if (!saverSettings.mute) CloseMidiOutput();
  ReleaseViewObjects();
  ReleasePalette();
  std::string().swap(paletteFilePath);
  if (cycleTimer) KillTimer(window, kCycleTimerId);
  if (musicTimer) KillTimer(window, kMusicTimerId);
  cycleTimer = 0;
  musicTimer = 0;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT WINAPI
    ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  win32::GuardCallback(0, [&] {
    switch (message) {
      case WM_CREATE:
        OnCreate(window);
        break;
      case WM_ERASEBKGND:
        OnEraseBackground(window);
        break;
      case WM_TIMER:
        OnTimer(window, wParam);
        break;
      case WM_DESTROY:
        OnDestroy(window);
        break;
      default:
        break;
    }
    return 0;
  });
  return DefScreenSaverProc(window, message, wParam, lParam);
}
