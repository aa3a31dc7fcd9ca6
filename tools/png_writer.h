// PNG files of the tool's pictures, written a row at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "base/types.h"

namespace plumbing {
class OutputFile;
}

namespace cli {

using plumbing::OutputFile;

// The index image as a palette-indexed PNG (8-bit indices, the palette's
// colours as PLTE), seen the right way up (top row = imMax), committed. Each
// pixel decodes to the palette colour of its index, as the pixel image holds it.
void WriteIndexedPng(OutputFile& output, const std::uint8_t* indices, const Palette& palette,
                     int width, int height);
// Index rows made as the file needs them: rows(first, count, out) fills out
// with count rows from the image's row first (row 0 at imMin). The picture is
// written from the top, a band of rows at a time, without ever being whole.
using IndexRows = std::function<void(int first, int count, std::uint8_t* out)>;
void WriteIndexedPng(OutputFile& output, const IndexRows& rows, const Palette& palette, int width,
                     int height);
// The pixel image as a true colour PNG (the top byte of a pixel is not part of
// the picture), the right way up, committed.
void WritePng(OutputFile& output, const std::uint32_t* pixels, int width, int height);

}  // namespace cli
