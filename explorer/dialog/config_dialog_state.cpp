#include "explorer/dialog/config_dialog_state.h"

ConfigDialogState configDialogState;

namespace {

int Clamp(int value, int low, int high) {
  if (value <= low) return low;
  if (value >= high) return high;
  return value;
}

}  // namespace

namespace {

constexpr DialogScale kDesignScale;

int Scale(int pixels, int measured, int design) {
  if (measured <= design) return pixels;
  const long long scaled = (2LL * pixels * measured + design) / (2LL * design);
  return static_cast<int>(scaled);
}

}  // namespace

int ScaleAcross(int pixels, const DialogScale& scale) {
  return Scale(pixels, scale.across, kDesignScale.across);
}

int ScaleDown(int pixels, const DialogScale& scale) {
  return Scale(pixels, scale.down, kDesignScale.down);
}

int DialogWidth(const DialogScale& scale) { return ScaleAcross(kDialogWidth, scale); }

int DialogHeightBelowCaption(const DialogScale& scale) {
  return ScaleDown(kDialogHeightBelowCaption, scale);
}

PictureRect SmallMapGeometry(const DialogScale& scale) {
  PictureRect map;
  map.width = ScaleAcross(kSmallMapWidth, scale);
  map.height = ScaleDown(kSmallMapHeight, scale);
  map.rect.left = ScaleAcross(kSmallMapRect.left, scale);
  map.rect.top = ScaleDown(kSmallMapRect.top, scale);
  map.rect.right = map.rect.left + map.width;
  map.rect.bottom = map.rect.top + map.height;
  return map;
}

PictureRect LargeViewFromClient(const PixelRect& client, const DialogScale& scale) {
  PictureRect view;
  view.rect.left = client.left + ScaleAcross(270, scale);
  view.rect.top = client.top + ScaleDown(7, scale);
  view.rect.right = client.right - ScaleAcross(2, scale);
  view.height = ScaleDown(kLargeViewHeight, scale);
  view.rect.bottom = view.rect.top + view.height;
  view.width = view.rect.right - view.rect.left;
  return view;
}

PictureWork PictureWorkFor(DialogCommand command, bool swapped) {
  PictureWork work;
  switch (command) {
    case DialogCommand::antiAlias:
    case DialogCommand::home:
      work.renderView = true;
      work.invalidateLargeView = true;
      break;
    case DialogCommand::swap:
      // The new state's small map, then the new state's home view.
      work.renderSmallMap = true;
      work.invalidateSmallMap = true;
      work.renderView = true;
      work.invalidateLargeView = true;
      break;
    case DialogCommand::algorithm:
      // While swapped the LargeView shows the parameter plane, which no
      // algorithm colours; the next Julia render uses the new one.
      work.renderView = !swapped;
      work.invalidateLargeView = !swapped;
      break;
    case DialogCommand::palette:
      work.refreshPixels = !swapped;
      work.invalidateLargeView = !swapped;
      break;
    case DialogCommand::constant:
      // Only the picture that depends on c is rendered; both are repainted,
      // since the marker of c moves on the parameter plane.
      work.renderSmallMap = swapped;
      work.renderView = !swapped;
      work.invalidateLargeView = true;
      work.invalidateSmallMap = true;
      break;
    default:
      break;
  }
  return work;
}

ScrollOutcome ApplyScrollRequest(ScrollSetting setting, int value, int code, int thumbPosition) {
  const bool tempo = setting == ScrollSetting::masterTempo;
  const int low = tempo ? kMasterTempoMin : kRedrawSpeedMin;
  const int high = tempo ? kMasterTempoMax : kRedrawSpeedMax;
  ScrollOutcome outcome;
  switch (code) {
    case 0:  // SB_LINELEFT
    case 2:  // SB_PAGELEFT: a page is a line
      // Wrapping arithmetic: a loaded value at the int limit must not overflow.
      value = static_cast<int>(static_cast<unsigned>(value) - 1u);
      if (value == 0x7FFFFFFF) value = low;  // INT_MIN - 1 wrapped round: the left end
      break;
    case 1:  // SB_LINERIGHT
    case 3:  // SB_PAGERIGHT
      value = static_cast<int>(static_cast<unsigned>(value) + 1u);
      if (value == static_cast<int>(0x80000000u)) value = high;  // INT_MAX + 1: the right end
      break;
    case 4:  // SB_THUMBPOSITION: the thumb's place when released
      value = thumbPosition;
      break;
    case 5:  // SB_THUMBTRACK: the value follows the thumb only when released
    case 8:  // SB_ENDSCROLL
      return outcome;
    case 6:  // SB_LEFT
      value = low;
      break;
    case 7:  // SB_RIGHT
      value = high;
      break;
    default:  // unknown requests change nothing but still clamp
      break;
  }
  outcome.changes = true;
  outcome.value = Clamp(value, low, high);
  return outcome;
}

int PaletteStripEntry(int k, int n) {
  if (n < 1) return -1;
  const int stride = 256 / n;
  return (k * stride) & 0xFF;
}

int PaletteStripEntryAnyWidth(int k, int n) {
  if (n < 1 || 256 / n > 0) return PaletteStripEntry(k, n);
  // Wider than the palette: every entry gets a run of lines, in order.
  return static_cast<int>(static_cast<long long>(k) * 256 / (static_cast<long long>(n) + 1)) & 0xFF;
}

std::uint32_t PaletteEntryToColorRef(std::uint32_t entry) {
  return (entry >> 16 & 0xFF) | (entry & 0xFF00) | (entry & 0xFF) << 16;
}
