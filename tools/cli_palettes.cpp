// quorvane palettes build | show
#include <cerrno>
#include <cstring>
#include <memory>

#include "plumbing/output_file.h"
#include "render/palette_file.h"
#include "tools/cli.h"
#include "tools/palette_source.h"
#include "tools/png_writer.h"

namespace cli {

using plumbing::OutputFile;
namespace {

constexpr int kStripHeight = 16;
// One sheet shows every palette the tool makes, 16 rows each.
constexpr std::size_t kMaxSheetPalettes = kMaxPalettes;
static_assert(kMaxSheetPalettes * kStripHeight <= kMaxPictureSide);
// A source of a few thousand palettes is far smaller.
constexpr std::size_t kMaxSourceBytes = 16 << 20;

// The file's bytes, at most limit of them; a missing file is a Failure here.
std::string ReadRequired(const std::string& path, std::size_t limit, bool& complete) {
  std::string bytes;
  if (!ReadInput(path, limit, bytes, complete)) {
    throw Failure{"cannot read '" + path + "': " + std::strerror(ENOENT)};
  }
  return bytes;
}

int Build(const PalettesRequest& request) {
  const std::string& source = request.input;
  bool complete = true;
  const std::string text = ReadRequired(source, kMaxSourceBytes, complete);
  if (!complete) throw Failure{"'" + source + "' is larger than any palette source (16 MiB)"};
  const std::vector<unsigned char> bytes = EncodePaletteFile(ParsePaletteSource(text, source));
  WriteFile(request.output, bytes.data(), bytes.size());
  return 0;
}

// Every palette as a strip 256 pixels wide, palette 0 at the top.
int Show(const PalettesRequest& request) {
  const std::string& file = request.input;
  // Bytes after the last block are ignored, so the blocks of one sheet and one
  // more are all that is read: enough to tell that a file holds too many.
  bool complete = true;
  const std::string bytes =
      ReadRequired(file, 4 + kPaletteBlockSize * (kMaxSheetPalettes + 1), complete);
  std::vector<std::unique_ptr<Palette>> palettes;
  if (!ReadAllPalettes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       palettes)) {
    throw Failure{"'" + file + "' holds no whole palette"};
  }
  if (!PictureFits(256, static_cast<long long>(palettes.size()) * kStripHeight)) {
    throw Failure{"'" + file + "' holds more palettes than one sheet shows (at most " +
                  std::to_string(kMaxSheetPalettes) + ")"};
  }
  const int height = static_cast<int>(palettes.size()) * kStripHeight;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(256) * height);
  // Pixel rows are bottom-up, as the view keeps them.
  for (int row = 0; row < height; ++row) {
    const Palette& palette = *palettes[(height - 1 - row) / kStripHeight];
    std::copy(palette.begin(), palette.end(),
              pixels.begin() + static_cast<std::ptrdiff_t>(row) * 256);
  }
  OutputFile output(request.output);
  WritePng(output, pixels.data(), 256, height);
  return 0;
}

}  // namespace

int PalettesCommand(Options& options) {
  const PalettesRequest request = ParsePalettesArguments(options);
  return request.build ? Build(request) : Show(request);
}

}  // namespace cli
