// The configuration dialog's procedure: set-up fills the controls from the
// settings and makes the two pictures, commands and scroll bars edit the
// module state and re-render only what changed, the sample timer plays the
// music, and tear-down gives back everything set-up made. Decisions and
// arithmetic live in the explorer's model (explorer/dialog/
// config_dialog_state.h); this file decodes messages (the control ids to the
// model's commands: dialog_commands.h), calls them and touches controls.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/dialog/resting_caption.h"
#include "explorer/dialog/small_map.h"
#include "explorer/dialog/view_geometry.h"
#include "explorer/module/music_state.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "music/midi_output.h"
#include "platform/platform.h"
#include "platform/win32/callback_guard.h"
#include "platform/win32/gdi_owners.h"
#include "platform/win32/win32_targets.h"
#include "plumbing/windows_directory.h"
#include "render/grey_maps.h"
#include "windows/dialog/win32/dialog_commands.h"
#include "windows/dialog/win32/palette_list.h"
#include "windows/dialog/win32/setting_names.h"
#include "windows/host/screen_saver.h"
#include "windows/resources/resource_ids.h"

// The window-system part of the dialog's state: each picture's bitmap in its
// memory device context, and whether set-up opened the MIDI output.
struct DialogWindowObjects {
  std::unique_ptr<win32::MemoryBitmap> smallMap;
  std::unique_ptr<win32::MemoryBitmap> largeView;
  bool midiOpened = false;
};

namespace {

constexpr UINT_PTR kSampleTimerId = 1;
constexpr const char* kBoxCaption = "Quorvane";
constexpr COLORREF kMarkerColour = RGB(255, 165, 0);  // orange
// Spare room behind each pixel image, as the pictures have always had.
constexpr std::size_t kSparePixelBytes = 48;

ConfigDialogState& State() { return configDialogState; }
DialogWindowObjects& Objects() { return *configDialogState.windowObjects; }

HWND Control(HWND dialog, int id) { return GetDlgItem(dialog, id); }

LRESULT SendControl(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageA(dialog, id, message, wParam, lParam);
}

void Invalidate(HWND dialog, const PixelRect& rect) {
  const RECT area = {rect.left, rect.top, rect.right, rect.bottom};
  InvalidateRect(dialog, &area, FALSE);
}

void ShowBox(HWND dialog, const std::string& text, UINT icon) {
  MessageBoxA(dialog, text.c_str(), kBoxCaption, icon);
}

// ---- Set-up ----------------------------------------------------------------

void EnableMusicControls(HWND dialog, bool enable) {
  EnableWindow(Control(dialog, IDC_PLAY_SAMPLE), enable);
  EnableWindow(Control(dialog, IDC_INSTRUMENT), enable);
  EnableWindow(Control(dialog, IDC_MASTER_TEMPO), enable);
}

void SetUpMusic(HWND dialog) {
  // Opened whatever "Mute" says, so that unmuting later finds it open.
  const unsigned result = OpenMidiOutput();
  Objects().midiOpened = result == 0;
  if (result != 0) {
    saverSettings.mute = true;
    EnableWindow(Control(dialog, IDC_MUTE), FALSE);
    ReportMidiError(result);
  }
  if (!saverSettings.mute) {
    SetUpInstrument(saverSettings.instrument);
  } else {
    SendControl(dialog, IDC_MUTE, BM_SETCHECK, BST_CHECKED);
    EnableMusicControls(dialog, false);
  }
}

void SetUpScrollBar(HWND dialog, int id, int low, int high, int value) {
  HWND bar = Control(dialog, id);
  SetScrollRange(bar, SB_CTL, low, high, FALSE);
  SetScrollPos(bar, SB_CTL, value, TRUE);  // a value out of range shows the thumb at the end
}

void ShowConstant(HWND dialog) {
  char text[kComplexTextSize];
  FormatComplex(saverSettings.juliaConstant.re, saverSettings.juliaConstant.im, text);
  SendControl(dialog, IDC_CONSTANT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void FillCombos(HWND dialog) {
  for (const char* constant : kPresetConstants) {
    SendControl(dialog, IDC_CONSTANT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(constant));
  }
  ShowConstant(dialog);
  for (const ColoringAlgorithm& algorithm : kColoringAlgorithms) {
    SendControl(dialog, IDC_ALGORITHM, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(algorithm.name));
  }
  SendControl(dialog, IDC_ALGORITHM, CB_SETCURSEL,
              static_cast<WPARAM>(saverSettings.coloringAlgorithm));
  for (const char* name : kInstrumentNames) {
    SendControl(dialog, IDC_INSTRUMENT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  // A program without a list position leaves the combo without a selection.
  SendControl(dialog, IDC_INSTRUMENT, CB_SETCURSEL,
              static_cast<WPARAM>(InstrumentPositionForProgram(saverSettings.instrument)));
}

void SelectSavedPalette(HWND dialog) {
  SendControl(dialog, IDC_PALETTES, LB_SETCURSEL, static_cast<WPARAM>(saverSettings.paletteIndex));
  // An index that names no item leaves the first palette in use.
  const Palette* palette = PaletteOfItem(Control(dialog, IDC_PALETTES), saverSettings.paletteIndex);
  if (palette) renderState.palette = palette;
}

// The pictures' memory: false when it could not all be had, and then none is kept.
bool AllocatePictureMemory() {
  ConfigDialogState& d = State();
  try {
    const std::size_t smallMapPixels = static_cast<std::size_t>(d.smallMapWidth) * d.smallMapHeight;
    d.smallMapPixels.assign(smallMapPixels + kSparePixelBytes / 4, 0);
    SetViewSize(d.largeViewWidth, d.largeViewHeight);
    renderState.pixelImage.reserve(renderState.pixelImage.size() + kSparePixelBytes / 4);
    AllocateAntiAliasBuffer();
    return true;
  } catch (const std::bad_alloc&) {
    std::vector<std::uint32_t>().swap(d.smallMapPixels);
    ReleaseView();
    return false;
  }
}

// How many pixels the dialog's font gives 4 dialog units across and 8 down:
// more than the design's under display scaling.
DialogScale MeasureScale(HWND dialog) {
  RECT units = {0, 0, 4, 8};
  if (!MapDialogRect(dialog, &units) || units.right <= 0 || units.bottom <= 0) return {};
  return {units.right, units.bottom};
}

void MakePictures(HWND dialog, HDC dialogDC) {
  ConfigDialogState& d = State();
  DialogWindowObjects& objects = Objects();
  const PictureRect small = SmallMapGeometry(d.scale);
  d.smallMapRect = small.rect;
  d.smallMapWidth = small.width;
  d.smallMapHeight = small.height;
  objects.smallMap =
      std::make_unique<win32::MemoryBitmap>(dialogDC, d.smallMapWidth, d.smallMapHeight);

  RECT client = {};
  GetClientRect(dialog, &client);
  const PictureRect large =
      LargeViewFromClient({client.left, client.top, client.right, client.bottom}, d.scale);
  d.largeViewRect = large.rect;
  d.largeViewWidth = large.width;
  d.largeViewHeight = large.height;
  if (large.width > 0) {
    objects.largeView = std::make_unique<win32::MemoryBitmap>(dialogDC, large.width, large.height);
  }

  win32::progressControl = Control(dialog, IDC_PROGRESS);
  SendMessageA(win32::progressControl, PBM_SETSTEP, 1, 0);

  if (!AllocatePictureMemory()) return;  // the dialog goes on with blank pictures
  if (objects.smallMap->ok()) {
    win32::SetUploadSurface(platform::UploadTarget::smallMap, objects.smallMap->dc(),
                            objects.smallMap->bitmap(), d.smallMapWidth, d.smallMapHeight);
  }
  if (objects.largeView && objects.largeView->ok()) {
    win32::SetUploadSurface(platform::UploadTarget::view, objects.largeView->dc(),
                            objects.largeView->bitmap(), d.largeViewWidth, d.largeViewHeight);
  }
  RenderSmallMap();
  RenderView();
}

INT_PTR OnInitDialog(HWND dialog) {
  configDialogState = {};
  configDialogState.windowObjects = new DialogWindowObjects;

  configDialogState.scale = MeasureScale(dialog);
  MoveWindow(dialog, 0, 0, DialogWidth(configDialogState.scale),
             GetSystemMetrics(SM_CYCAPTION) + DialogHeightBelowCaption(configDialogState.scale),
             TRUE);
  LoadSettingNames(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)));
  LoadSettings();
  SendControl(dialog, IDC_CYCLE_FORWARD, BM_SETCHECK,
              saverSettings.cycleForward ? BST_CHECKED : BST_UNCHECKED);
  SendControl(dialog, IDC_CYCLE_BACKWARD, BM_SETCHECK,
              saverSettings.cycleForward ? BST_UNCHECKED : BST_CHECKED);
  SetUpMusic(dialog);
  SetUpScrollBar(dialog, IDC_REDRAW_SPEED, kRedrawSpeedMin, kRedrawSpeedMax,
                 saverSettings.redrawSpeed);
  SetUpScrollBar(dialog, IDC_MASTER_TEMPO, kMasterTempoMin, kMasterTempoMax,
                 saverSettings.masterTempo);
  FillCombos(dialog);

  if (!LoadAllPalettes(Control(dialog, IDC_PALETTES))) {
    MessageBoxA(dialog, "Palette data not found!", kBoxCaption, MB_ICONERROR);
    PostQuitMessage(1);  // ends the modal loop, and with it the program
    return 0;
  }
  SelectSavedPalette(dialog);

  win32::WindowDC dialogDC(dialog);
  if (dialogDC.get()) MakePictures(dialog, dialogDC.get());
  return 0;  // no default focus
}

// ---- Commands --------------------------------------------------------------

void ApplyPictureWork(HWND dialog, const PictureWork& work) {
  if (work.renderSmallMap) RenderSmallMap();
  if (work.renderView) RenderView();
  if (work.refreshPixels) RefreshPixels();
  if (work.invalidateSmallMap) Invalidate(dialog, State().smallMapRect);
  if (work.invalidateLargeView) Invalidate(dialog, State().largeViewRect);
}

void ToggleSample(HWND dialog) {
  ConfigDialogState& d = State();
  // Without an output every tick would fail and show a box; the button is
  // disabled then, so only a stray message gets here.
  if (!Objects().midiOpened) return;
  if (!d.samplePlaying) {
    ResetSequencer();
    BuildMusicGrid();
    d.musicTimerId =
        SetTimer(dialog, kSampleTimerId, static_cast<UINT>(saverSettings.masterTempo), nullptr);
    SetDlgItemTextA(dialog, IDC_PLAY_SAMPLE, "Stop");
    d.samplePlaying = true;
  } else {
    ResetMidiOutput();
    KillTimer(dialog, d.musicTimerId);
    SetDlgItemTextA(dialog, IDC_PLAY_SAMPLE, "Play Sample");
    d.samplePlaying = false;
  }
}

// Saves and ends the dialog; a settings file that cannot be written is named
// in an error box and the dialog stays, so that no edit is lost unseen.
INT_PTR Apply(HWND dialog) {
  saverSettings.cycleForward = SendControl(dialog, IDC_CYCLE_FORWARD, BM_GETCHECK) == BST_CHECKED;
  if (!SaveSettings()) {
    ShowBox(dialog,
            "The settings could not be saved to " +
                plumbing::WindowsDirectoryFile(settingsFileName) + ".",
            MB_ICONERROR);
    return TRUE;
  }
  EndDialog(dialog, 0);
  return 0;
}

void GoHome(HWND dialog) {
  saverSettings.viewWindow = HomeWindow(State().swapped);
  ApplyPictureWork(dialog, PictureWorkFor(DialogCommand::home, State().swapped));
}

void Swap(HWND dialog) {
  ConfigDialogState& d = State();
  d.swapped = !d.swapped;
  RenderSmallMap();
  Invalidate(dialog, d.smallMapRect);
  EnableWindow(Control(dialog, IDC_ANTI_ALIAS), !d.swapped);
  GoHome(dialog);
}

INT_PTR ChooseAlgorithm(HWND dialog) {
  const int algorithm = static_cast<int>(SendControl(dialog, IDC_ALGORITHM, CB_GETCURSEL));
  saverSettings.coloringAlgorithm = algorithm;
  if (algorithm < 0 || algorithm >= kAlgorithmCount) {
    ShowBox(dialog, "Algorithm not implemented yet!", MB_ICONWARNING);
    return TRUE;
  }
  SelectColoringRoutine(algorithm);
  ApplyPictureWork(dialog, PictureWorkFor(DialogCommand::algorithm, State().swapped));
  return 0;
}

void ChoosePalette(HWND dialog) {
  const int index = static_cast<int>(SendControl(dialog, IDC_PALETTES, LB_GETCURSEL));
  saverSettings.paletteIndex = index;
  const Palette* palette = PaletteOfItem(Control(dialog, IDC_PALETTES), index);
  if (!palette) return;  // no selection: the palette in use stays
  renderState.palette = palette;
  ApplyPictureWork(dialog, PictureWorkFor(DialogCommand::palette, State().swapped));
}

void ChooseInstrument(HWND dialog) {
  const int program = InstrumentProgramForPosition(
      static_cast<int>(SendControl(dialog, IDC_INSTRUMENT, CB_GETCURSEL)));
  if (program < 0) return;  // no selection
  saverSettings.instrument = program;
  // Without an output each of the 16 program changes would fail with a box.
  if (Objects().midiOpened) SetUpInstrument(program);
}

void ChooseConstant(HWND dialog) {
  const LRESULT item = SendControl(dialog, IDC_CONSTANT, CB_GETCURSEL);
  if (item == CB_ERR) return;
  const LRESULT length = SendControl(dialog, IDC_CONSTANT, CB_GETLBTEXTLEN, item);
  if (length == CB_ERR) return;
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendControl(dialog, IDC_CONSTANT, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()));
  JuliaConstant& c = saverSettings.juliaConstant;
  ParseComplex(text.c_str(), c.re, c.im);
  ApplyPictureWork(dialog, PictureWorkFor(DialogCommand::constant, State().swapped));
}

INT_PTR OnCommand(HWND dialog, WPARAM wParam) {
  ConfigDialogState& d = State();
  switch (CommandFromWParam(wParam)) {
    case DialogCommand::playSample:
      ToggleSample(dialog);
      return 0;
    case DialogCommand::mute:
      // A running sample goes on playing.
      saverSettings.mute = !saverSettings.mute;
      EnableMusicControls(dialog, !saverSettings.mute);
      return 0;
    case DialogCommand::antiAlias:
      d.antiAliasRequested = true;
      ApplyPictureWork(dialog, PictureWorkFor(DialogCommand::antiAlias, d.swapped));
      d.antiAliasRequested = false;
      return 0;
    case DialogCommand::apply:
      return Apply(dialog);
    case DialogCommand::discard:
      EndDialog(dialog, 0);
      return 0;
    case DialogCommand::swap:
      Swap(dialog);
      return 0;
    case DialogCommand::home:
      GoHome(dialog);
      return 0;
    case DialogCommand::algorithm:
      return ChooseAlgorithm(dialog);
    case DialogCommand::palette:
      ChoosePalette(dialog);
      return 0;
    case DialogCommand::instrument:
      ChooseInstrument(dialog);
      return 0;
    case DialogCommand::constant:
      ChooseConstant(dialog);
      return 0;
    case DialogCommand::none:
      return 0;
  }
  return 0;
}

INT_PTR OnHScroll(HWND dialog, WPARAM wParam, LPARAM lParam) {
  HWND bar = reinterpret_cast<HWND>(lParam);
  const bool tempo = bar != nullptr && bar == Control(dialog, IDC_MASTER_TEMPO);
  int& value = tempo ? saverSettings.masterTempo : saverSettings.redrawSpeed;
  const ScrollOutcome outcome =
      ApplyScrollRequest(tempo ? ScrollSetting::masterTempo : ScrollSetting::redrawSpeed, value,
                         LOWORD(wParam), HIWORD(wParam));
  if (!outcome.changes) return TRUE;
  value = outcome.value;
  SetScrollPos(bar, SB_CTL, value, TRUE);
  return 0;
}

// ---- Mouse ------------------------------------------------------------------

// Every handler reads where the cursor is now, not the message's coordinates.
POINT CursorInClient(HWND dialog) {
  POINT at = {};
  GetCursorPos(&at);
  ScreenToClient(dialog, &at);
  return at;
}

bool InLargeView(const POINT& at) { return PointInRect(State().largeViewRect, at.x, at.y); }
bool InSmallMap(const POINT& at) { return PointInRect(State().smallMapRect, at.x, at.y); }

void FocusProgressBar(HWND dialog) { SetFocus(Control(dialog, IDC_PROGRESS)); }

void ShowConstantAndPictures(HWND dialog, bool renderSmallMap) {
  ShowConstant(dialog);
  if (renderSmallMap) {
    RenderSmallMap();
  } else {
    RenderView();
  }
  Invalidate(dialog, State().smallMapRect);
  Invalidate(dialog, State().largeViewRect);
}

INT_PTR OnSetCursor(HWND dialog) {
  const POINT at = CursorInClient(dialog);
  if (!InLargeView(at) && !InSmallMap(at)) return 0;
  SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32515)));  // IDC_CROSS
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
  return TRUE;
}

void OnMouseMove(HWND dialog) {
  const ConfigDialogState& d = State();
  const POINT at = CursorInClient(dialog);
  double re = 0;
  double im = 0;
  if (InLargeView(at)) {
    LargeViewToComplex(at.x - d.largeViewRect.left, at.y - d.largeViewRect.top, re, im);
  } else if (InSmallMap(at)) {
    // While swapped the SmallMap shows the Julia set over its home window, so
    // the line names the point shown there.
    const int x = at.x - d.smallMapRect.left;
    const int y = at.y - d.smallMapRect.top;
    d.swapped ? SmallMapToJuliaHome(x, y, re, im) : SmallMapToComplex(x, y, re, im);
  } else {
    SetDlgItemTextA(dialog, IDC_STATUS, QUORVANE_RESTING_CAPTION);
    return;
  }
  char text[kComplexTextSize];
  FormatComplex(re, im, text);
  SetDlgItemTextA(dialog, IDC_STATUS, text);
}

void Zoom(HWND dialog, const POINT& at, double factor) {
  const ConfigDialogState& d = State();
  if (!ZoomAbout(at.x - d.largeViewRect.left, at.y - d.largeViewRect.top, factor)) {
    // At an end the picture stays as it is; the status line says why.
    SetDlgItemTextA(dialog, IDC_STATUS, ZoomEndText(factor));
    FocusProgressBar(dialog);
    return;
  }
  RenderView();
  Invalidate(dialog, d.largeViewRect);
  FocusProgressBar(dialog);
}

void OnLeftButtonUp(HWND dialog) {
  const POINT at = CursorInClient(dialog);
  if (InSmallMap(at)) {
    if (State().swapped) return;
    JuliaConstant& c = saverSettings.juliaConstant;
    SmallMapToComplex(at.x - State().smallMapRect.left, at.y - State().smallMapRect.top, c.re,
                      c.im);
    ShowConstantAndPictures(dialog, false);  // the focus stays where it is
  } else if (InLargeView(at)) {
    Zoom(dialog, at, 0.5);
  }
}

void OnRightButtonUp(HWND dialog) {
  const POINT at = CursorInClient(dialog);
  if (InLargeView(at)) Zoom(dialog, at, 2.0);
}

// The trace goes straight to the screen, clipped to the LargeView; the next
// repaint of the picture removes it.
void DrawOrbitTrace(HDC dc, int x, int y) {
  const PixelRect& view = State().largeViewRect;
  SelectObject(dc, GetStockObject(WHITE_PEN));
  win32::Brush orange(CreateSolidBrush(kMarkerColour));
  win32::SelectedObject selectedBrush(dc, orange.get());
  {
    win32::Region clip(CreateRectRgn(view.left, view.top, view.right, view.bottom));
    SelectClipRgn(dc, clip.get());
  }
  Ellipse(dc, x - 2, y - 2, x + 2, y + 2);
  MoveToEx(dc, x, y, nullptr);
  for (const ClientPoint& point : OrbitTracePoints(x, y)) LineTo(dc, point.x, point.y);
}

void OnMiddleButtonUp(HWND dialog) {
  const POINT at = CursorInClient(dialog);
  if (!InLargeView(at)) return;
  if (State().swapped) {
    JuliaConstant& c = saverSettings.juliaConstant;
    LargeViewToComplex(at.x - State().largeViewRect.left, at.y - State().largeViewRect.top, c.re,
                       c.im);
    ShowConstantAndPictures(dialog, true);
  } else {
    win32::WindowDC dc(dialog);
    if (dc.get()) DrawOrbitTrace(dc.get(), at.x, at.y);
  }
  FocusProgressBar(dialog);
}

void OnMouseWheel(HWND dialog, WPARAM wParam) {
  if (State().swapped) return;
  const POINT at = CursorInClient(dialog);
  if (!InLargeView(at)) return;
  const bool forward = static_cast<std::int32_t>(static_cast<std::uint32_t>(wParam)) > 0;
  const bool left = SendControl(dialog, IDC_CYCLE_FORWARD, BM_GETCHECK) == BST_CHECKED;
  WheelCycleStep(left, forward) > 0 ? CycleForward() : CycleBackward();
  Invalidate(dialog, State().largeViewRect);
}

// ---- Painting --------------------------------------------------------------

void CopyPicture(HDC target, const PixelRect& rect, int width, int height,
                 const std::unique_ptr<win32::MemoryBitmap>& picture, HBRUSH frame) {
  if (picture && picture->ok()) {
    BitBlt(target, rect.left, rect.top, width, height, picture->dc(), 0, 0, SRCCOPY);
  }
  const RECT area = {rect.left, rect.top, rect.right, rect.bottom};
  if (frame) FrameRect(target, &area, frame);
}

void OnPaint(HWND dialog) {
  win32::PaintDC paint(dialog);
  HDC dc = paint.get();
  if (!dc) return;
  const ConfigDialogState& d = State();
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  CopyPicture(dc, d.smallMapRect, d.smallMapWidth, d.smallMapHeight, Objects().smallMap, black);
  CopyPicture(dc, d.largeViewRect, d.largeViewWidth, d.largeViewHeight, Objects().largeView, black);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  win32::Brush orange(CreateSolidBrush(kMarkerColour));
  win32::SelectedObject selectedBrush(dc, orange.get());
  const ClientPoint marker = MarkerPosition();
  Ellipse(dc, marker.x - 2, marker.y - 2, marker.x + 2, marker.y + 2);
}

// ---- Tear-down -------------------------------------------------------------

// The mirror of set-up; passes over whatever set-up never made.
void OnDestroy(HWND dialog) {
  ConfigDialogState& d = State();
  win32::progressControl = nullptr;
  win32::ClearUploadSurface(platform::UploadTarget::smallMap);
  win32::ClearUploadSurface(platform::UploadTarget::view);
  std::vector<std::uint32_t>().swap(d.smallMapPixels);
  ReleaseView();
  std::string().swap(paletteFilePath);
  renderState.palette = nullptr;
  FreePaletteItems(Control(dialog, IDC_PALETTES));
  if (d.windowObjects) {
    Objects().largeView.reset();
    Objects().smallMap.reset();
    if (Objects().midiOpened) {
      // Notes of a sample still playing would sound on after the dialog.
      if (d.samplePlaying) ResetMidiOutput();
      CloseMidiOutput();
    }
    delete d.windowObjects;
  }
  configDialogState = {};
}

INT_PTR DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog(dialog);
  // Before set-up and after tear-down there is nothing to work on.
  if (!configDialogState.windowObjects) return 0;
  switch (message) {
    case WM_COMMAND:
      return OnCommand(dialog, wParam);
    case WM_HSCROLL:
      return OnHScroll(dialog, wParam, lParam);
    case WM_TIMER:
      // Every tick plays, whatever its id; with no output there is nothing to play to.
      if (Objects().midiOpened) SequencerStep();
      return 0;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_PAINT:
      OnPaint(dialog);
      return 0;
    case WM_SETCURSOR:
      return OnSetCursor(dialog);
    case WM_MOUSEMOVE:
      OnMouseMove(dialog);
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(dialog);
      return 0;
    case WM_RBUTTONUP:
      OnRightButtonUp(dialog);
      return 0;
    case WM_MBUTTONUP:
      OnMiddleButtonUp(dialog);
      return 0;
    case WM_MOUSEWHEEL:
      OnMouseWheel(dialog, wParam);
      return 0;
    case WM_DRAWITEM:
      DrawPaletteItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;  // handled: nothing else draws over the item
    case WM_DESTROY:
      OnDestroy(dialog);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

extern "C" __declspec(dllexport) INT_PTR CALLBACK
    ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win32::GuardCallback<INT_PTR>(
      0, [&] { return DialogProcedure(dialog, message, wParam, lParam); });
}

extern "C" BOOL WINAPI RegisterDialogClasses(HINSTANCE) { return TRUE; }
