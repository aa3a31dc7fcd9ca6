// The readable source of the palette file: one named gradient per line,
//   Name: 0 #rrggbb, 64 #rrggbb, ...
// with stop positions 0..255 in increasing order. The gradient wraps from the
// last stop back to the first, so entry 255 flows into entry 0 when cycled.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/types.h"

namespace cli {

struct NamedPalette {
  std::string name;
  Palette palette;
};

// The most palettes the tool makes into a palette file and reads from one: a
// sheet of them all is 16 rows each, 32768 rows in all, the tallest picture.
inline constexpr std::size_t kMaxPalettes = 2048;

// Parses the source text; throws cli::Failure naming the file and line on bad
// input, and at the first palette beyond kMaxPalettes.
std::vector<NamedPalette> ParsePaletteSource(const std::string& text, const std::string& origin);

// The palette file bytes: count, then one 1024-byte block per palette.
std::vector<unsigned char> EncodePaletteFile(const std::vector<NamedPalette>& palettes);

}  // namespace cli
