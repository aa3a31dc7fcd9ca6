/*
 * Fills an owner-drawn list box with palettes, draws its items and frees their memory.
 * LoadAllPalettes reads the palette file and hands each block to a list item as item data, and
 * PaletteOfItem reads that pointer back. FreePaletteItems must run while the list still exists,
 * because the item data holds the owning pointers.
 */
#include "windows/dialog/win32/palette_list.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/palette_store.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "platform/win32/gdi_owners.h"
#include "render/palette_file.h"

bool LoadAllPalettes(HWND list) {
  std::vector<std::unique_ptr<Palette>> palettes;
  if (!ReadAllPalettes(paletteFilePath.c_str(), palettes)) return false;
  // The list is unsorted, so item k is palette k; each item owns its block.
  for (std::size_t k = 0; k < palettes.size(); ++k) {
    // Ownership moves only after the item exists: if the list refuses an item, the loop stops and
    // the vector frees this block and the later ones.
    const std::string text = PaletteItemText(static_cast<int>(k));
    const LRESULT item =
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (item == LB_ERR || item == LB_ERRSPACE) break;
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(palettes[k].release()));
  }
  // renderState.palette borrows item 0's block, so it is valid only until FreePaletteItems deletes
  // that block.
  const Palette* first = PaletteOfItem(list, 0);
  if (!first) return false;
  renderState.palette = first;
  return true;
}

const Palette* PaletteOfItem(HWND list, int index) {
  if (index < 0) return nullptr;
  const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // LB_ERR marks an index without an item, and 0 an item whose block has been freed.
  if (data == LB_ERR || data == 0) return nullptr;
  return reinterpret_cast<const Palette*>(data);
}

void FreePaletteItems(HWND list) {
  if (!list) return;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT k = 0; k < count; ++k) {
    delete PaletteOfItem(list, static_cast<int>(k));
    // Zeroing the data makes a second call delete null, and lets DrawPaletteItem skip the strip
    // for an item drawn later.
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(k), 0);
  }
}

namespace {

// The strip: one vertical line per column from left + 20 to right - 2, rows
// top + 2 to bottom - 3, line k showing the entry PaletteStripEntry names.
void DrawStrip(HDC dc, const RECT& area, const Palette& palette) {
  // An item 100 wide gives n = 78, so 79 lines run from left + 20 to left + 98, which is right -
  // 2.
  const int n = (area.right - area.left) - 22;
  if (n < 1) return;
  for (int k = 0; k <= n; ++k) {
    const LOGPEN style = {
        PS_SOLID, {1, 0}, PaletteEntryToColorRef(palette[PaletteStripEntry(k, n)])};
    win32::Pen pen(CreatePenIndirect(&style));
    win32::SelectedObject selected(dc, pen.get());
    const int x = area.left + 20 + k;
    MoveToEx(dc, x, area.top + 2, nullptr);
    LineTo(dc, x, area.bottom - 2);
  }
}

}  // namespace

void DrawPaletteItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const COLORREF background = GetBkColor(dc);
  const COLORREF textColour = GetTextColor(dc);
  COLORREF fill = background;
  if (item.itemState & ODS_SELECTED) {
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    fill = GetSysColor(COLOR_HIGHLIGHT);
  }
  {
    win32::Brush brush(CreateSolidBrush(fill));
    if (brush) FillRect(dc, &item.rcItem, brush.get());
  }
  // Drawn after the fill, which would otherwise paint over it.
  if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
  RECT textArea = item.rcItem;
  textArea.left += 2;
  if (const auto* palette = reinterpret_cast<const Palette*>(item.itemData)) {
    if (item.itemState & ODS_DISABLED) SetTextColor(dc, GetSysColor(COLOR_INACTIVECAPTIONTEXT));
    DrawStrip(dc, item.rcItem, *palette);
  }
  char label[16];
  std::snprintf(label, sizeof label, "%x", item.itemID);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, label, -1, &textArea, DT_SINGLELINE | DT_VCENTER);
  SetTextColor(dc, textColour);
  SetBkColor(dc, background);
}
