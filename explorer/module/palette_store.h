// The faces' palette store: the one current palette block of the saver.
#pragma once

#include <memory>

#include "base/types.h"

// The saver's current palette block, made by LoadPalette and freed with the window.
extern std::unique_ptr<Palette> saverPalette;

// Makes a fresh current palette, then reads the block that "Palette Index"
// names from the palette file path; false when it could not be read whole.
bool LoadPalette();
// Fills the current palette with the grey ramp: entry i is the bytes i, i, i, 0.
void MakeGreyPalette();
// Frees the current palette; the render state then has none.
void ReleasePalette();
