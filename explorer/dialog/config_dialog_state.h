// The configuration dialog's module state and the decisions its procedure
// makes: what a scroll request does to its value, where the two pictures sit
// and what each command re-renders. All of it portable, so that it is tested
// natively and the page follows it. Each face maps its own controls to the
// commands, decodes its messages, calls these and touches its controls.
#pragma once

#include <cstdint>
#include <vector>

#include "base/settings_text.h"

// A rectangle in client pixels; right and bottom are outside it.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

inline bool PointInRect(const PixelRect& rect, int x, int y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The window-system objects of the dialog's pictures (bitmaps, memory device
// contexts); defined and owned by the dialog's face.
struct DialogWindowObjects;

// How large the dialog's font makes a dialog unit here, against the design's
// 100 %: the pixels of 4 dialog units across and 8 down (6 and 13 with the
// dialog font at 96 DPI on Windows).
struct DialogScale {
  int across = 6;
  int down = 13;
};

struct ConfigDialogState {
  DialogScale scale;
  bool swapped = false;
  bool antiAliasRequested = false;  // only while the render of "Anti-aliasing (2x) preview" runs
  bool samplePlaying = false;
  std::uintptr_t musicTimerId = 0;

  PixelRect smallMapRect;
  int smallMapWidth = 0;
  int smallMapHeight = 0;
  PixelRect largeViewRect;
  int largeViewWidth = 0;
  int largeViewHeight = 0;

  // The SmallMap's own pixel image; the LargeView's images, and the scratch and
  // threads of both, are the render state's.
  std::vector<std::uint32_t> smallMapPixels;

  DialogWindowObjects* windowObjects = nullptr;
};

// Exists once per process; off and empty in the saver.
extern ConfigDialogState configDialogState;

// The preset constants of the "C = " list, in the order they are added (the
// list sorts them by text).
inline constexpr int kPresetConstantCount = 21;
inline constexpr const char* kPresetConstants[kPresetConstantCount] = {
    "0.1+0.7i",          "-0.74543-0.11301i", "-0.12+0.74i",
    "-0.15652-1.03225i", "-0.194+0.6557i",    "0.3325+0.5753176i",
    "-1.756+0.000i",     "-1.1416+0.2434i",   "0.2617+0.0014i",
    "0.3760+0.1481i",    "0.40566+0.33679i",  "-0.3737+0.6597i",
    "-0.581+0.6i",       "-0.687+0.312i",     "-0.7543+0.113i",
    "0.11+0.66i",        "-0.11+0.6557i",     "0.27334+0.00742i",
    "-0.391-0.587i",     "0.0+0.0i",          "-0.80350195-0.17592593i"};

// ---- Geometry --------------------------------------------------------------

inline constexpr int kDialogWidth = 1024;
inline constexpr int kDialogHeightBelowCaption = 612;
inline constexpr PixelRect kSmallMapRect = {9, 32, 266, 245};
inline constexpr int kSmallMapWidth = 257;
inline constexpr int kSmallMapHeight = 213;
inline constexpr int kLargeViewHeight = 549;

struct PictureRect {
  PixelRect rect;
  int width = 0;
  int height = 0;
};

// The pictures are placed in pixels and the controls in dialog units. When a
// larger font (display scaling) makes dialog units larger than the design's,
// every fixed pixel number grows by the same factor, across and down
// separately, so that pictures and controls stay apart; never below the
// design's own sizes, so that 100 % is exactly the design. Rounded to nearest.
int ScaleAcross(int pixels, const DialogScale& scale);
int ScaleDown(int pixels, const DialogScale& scale);

// The dialog's outer width and its height below the caption.
int DialogWidth(const DialogScale& scale);
int DialogHeightBelowCaption(const DialogScale& scale);
// The SmallMap: 257 x 213 at 9, 32 in the design.
PictureRect SmallMapGeometry(const DialogScale& scale = {});
// The LargeView from the dialog's client rectangle: 270 pixels in from the
// left, 2 from the right, rows 7..555 from the top; 549 rows whatever the
// client height (in the design's sizes).
PictureRect LargeViewFromClient(const PixelRect& client, const DialogScale& scale = {});

// ---- Commands --------------------------------------------------------------

enum class DialogCommand {
  none,  // anything else, Enter and Esc included: nothing happens
  playSample,
  mute,
  antiAlias,
  apply,
  discard,
  swap,
  home,
  algorithm,
  palette,
  instrument,
  constant,
};

// What a command leaves to be redrawn, given the swap state after it.
struct PictureWork {
  bool renderView = false;      // RenderView into the LargeView
  bool refreshPixels = false;   // re-colour the LargeView from its indices
  bool renderSmallMap = false;  // RenderSmallMap
  bool invalidateLargeView = false;
  bool invalidateSmallMap = false;
};
PictureWork PictureWorkFor(DialogCommand command, bool swapped);

// ---- Scroll bars -----------------------------------------------------------

// Their ranges, kRedrawSpeedMin ... kMasterTempoMax, are the settings' own
// (base/settings_text.h).
enum class ScrollSetting { redrawSpeed, masterTempo };

struct ScrollOutcome {
  bool changes = false;  // false for a thumb drag and the end of a scroll: nothing, TRUE
  int value = 0;         // the new value, clamped; the bar is set to it
};
// One WM_HSCROLL request (code and thumb position from wParam) on a setting
// that holds value. Every code but the drag and the end clamps, even one that
// changes nothing.
ScrollOutcome ApplyScrollRequest(ScrollSetting setting, int value, int code, int thumbPosition);

// ---- Palette list ----------------------------------------------------------

// The palette entry that line k of an item's strip shows, for a strip of n + 1
// lines (n = item width - 22). The stride is 256 / n, truncated; when n
// divides 256 the last line's index is 256, one past the palette, and it wraps
// like every palette index: it shows entry 0, which is where a cyclic palette
// continues. Returns -1 for n < 1 (no strip).
int PaletteStripEntry(int k, int n);
// The same strip at any width: PaletteStripEntry wherever its stride is at
// least 1 (every width the dialog draws today), and where it would be 0
// (n > 256: a high-DPI screen's strip) the 256 entries spread over the n + 1
// lines in order, each on at least one line.
int PaletteStripEntryAnyWidth(int k, int n);
// The GDI colour of a palette entry 0x00RRGGBB: red and blue trade places, the
// top byte is dropped.
std::uint32_t PaletteEntryToColorRef(std::uint32_t entry);
