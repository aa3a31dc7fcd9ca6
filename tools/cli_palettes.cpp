// quorvane palettes build | show
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "saver/palette_file.h"
#include "tools/cli.h"
#include "tools/palette_source.h"

namespace cli {
namespace {

constexpr int kStripHeight = 16;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot read '" + path + "'"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Failure{"cannot read '" + path + "'"};
  return text.str();
}

int Build(Options& options) {
  const std::string source = options.Positional();
  std::optional<std::string> out;
  while (!options.Done()) {
    if (auto v = options.Value("-o")) {
      out = v;
    } else {
      options.Unknown();
    }
  }
  if (!out) throw Failure{"palettes build needs -o palettes.bin"};
  const std::vector<unsigned char> bytes =
      EncodePaletteFile(ParsePaletteSource(ReadText(source), source));
  WriteFile(*out, bytes.data(), bytes.size());
  return 0;
}

// Every palette as a strip 256 pixels wide, palette 0 at the top.
int Show(Options& options) {
  const std::string file = options.Positional();
  std::optional<std::string> png;
  while (!options.Done()) {
    if (auto v = options.Value("--png")) {
      png = v;
    } else {
      options.Unknown();
    }
  }
  if (!png) throw Failure{"palettes show needs --png OUT"};
  std::vector<std::unique_ptr<Palette>> palettes;
  if (!ReadAllPalettes(file.c_str(), palettes)) {
    throw Failure{"'" + file + "' holds no whole palette"};
  }
  const int height = static_cast<int>(palettes.size()) * kStripHeight;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(256) * height);
  // Pixel rows are bottom-up, as the view keeps them.
  for (int row = 0; row < height; ++row) {
    const Palette& palette = *palettes[(height - 1 - row) / kStripHeight];
    std::copy(palette.begin(), palette.end(),
              pixels.begin() + static_cast<std::ptrdiff_t>(row) * 256);
  }
  WritePng(*png, pixels.data(), 256, height);
  return 0;
}

}  // namespace

int PalettesCommand(Options& options) {
  const std::string verb = options.Positional();
  if (verb == "build") return Build(options);
  if (verb == "show") return Show(options);
  throw Failure{"unknown palettes command '" + verb + "' (build or show)"};
}

}  // namespace cli
