// The palette file: a little-endian signed 32-bit count, then one block of 256
// four-byte entries (blue, green, red, fourth byte) per palette. Read only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/types.h"

inline constexpr std::size_t kPaletteBlockSize = 1024;
// The most of a palette file any face reads for one palette: 65535 blocks.
inline constexpr std::size_t kMaxPaletteBytes = 64 << 20;

// The grey ramp: entry i is the bytes i, i, i, 0.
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
// The count at the head of a palette file's bytes; false when they are short of it.
bool ReadPaletteCount(const unsigned char* data, std::size_t size, std::int32_t& count);
// The palette list's text for item k: lower-case hexadecimal without leading zeros.
std::string PaletteItemText(int k);
