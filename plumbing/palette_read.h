// One palette of a palette file as the faces read it, no further than that
// palette.
#pragma once

#include <string>

#include "base/types.h"

namespace plumbing {

enum class PaletteRead {
  found,
  missing,      // no such file
  unreadable,   // it exists but cannot be read (why says the reason)
  absent,       // the file is short or lacks that palette
  beyondLimit,  // the file's count holds it, but its block lies beyond kMaxPaletteBytes
};

struct PaletteLoad {
  Palette palette;  // the grey ramp unless found
  PaletteRead read = PaletteRead::found;
  std::string why;
};

// The palette of paletteIndex in the file at path (a file, a pipe or a
// device), reading only the bytes up to its block and never more than
// kMaxPaletteBytes, so that an endless stream ends too.
PaletteLoad LoadPaletteFile(const std::string& path, int paletteIndex);

}  // namespace plumbing
