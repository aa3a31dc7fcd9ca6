// The palette file: a little-endian signed 32-bit count, then one block of 256
// four-byte entries (blue, green, red, fourth byte) per palette. Read only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "saver/types.h"

inline constexpr std::size_t kPaletteBlockSize = 1024;

// The saver's current palette block, made by LoadPalette and freed with the window.
extern std::unique_ptr<Palette> saverPalette;

// Makes a fresh current palette, then reads the block that "Palette Index"
// names from the palette file path; false when it could not be read whole.
bool LoadPalette();
// Fills the current palette with the grey ramp: entry i is the bytes i, i, i, 0.
void MakeGreyPalette();
void ReleasePalette();

Palette GreyPalette();
// Reads one block of the file at path; false when missing, out of range or short.
bool ReadPaletteBlock(const char* path, int paletteIndex, Palette& palette);
// Reads every whole block of the file, stopping at the first short one. False
// when the file cannot be opened or holds no whole block.
bool ReadAllPalettes(const char* path, std::vector<std::unique_ptr<Palette>>& palettes);
// The same two reads of a palette file's bytes held in memory.
bool ReadPaletteBlock(const unsigned char* data, std::size_t size, int paletteIndex,
                      Palette& palette);
bool ReadAllPalettes(const unsigned char* data, std::size_t size,
                     std::vector<std::unique_ptr<Palette>>& palettes);
// The palette list's text for item k: lower-case hexadecimal without leading zeros.
std::string PaletteItemText(int k);
