// The dialog's palette list: one owner-drawn item per palette of the palette
// file, each carrying its own palette block as item data.
#pragma once

#include <windows.h>

#include "base/types.h"

// Fills the list from the palette file and makes item 0's block the current
// palette; false when the file gives no whole palette.
bool LoadAllPalettes(HWND list);
// The palette block of item index; nullptr when there is no such item.
const Palette* PaletteOfItem(HWND list, int index);
// Frees every item's block (the items stay until the list goes).
void FreePaletteItems(HWND list);
// Draws one item: its background, focus, colour strip and hexadecimal label.
void DrawPaletteItem(const DRAWITEMSTRUCT& item);
