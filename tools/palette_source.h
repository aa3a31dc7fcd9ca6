// The readable source of the palette file: one named gradient per line,
//   Name: 0 #rrggbb, 64 #rrggbb, ...
// with stop positions 0..255 in increasing order. The gradient wraps from the
// last stop back to the first, so entry 255 flows into entry 0 when cycled.
#pragma once

#include <string>
#include <vector>

#include "base/types.h"

namespace cli {

struct NamedPalette {
  std::string name;
  Palette palette;
};

// Parses the source text; throws cli::Failure naming the file and line on bad input.
std::vector<NamedPalette> ParsePaletteSource(const std::string& text, const std::string& origin);

// The palette file bytes: count, then one 1024-byte block per palette.
std::vector<unsigned char> EncodePaletteFile(const std::vector<NamedPalette>& palettes);

}  // namespace cli
