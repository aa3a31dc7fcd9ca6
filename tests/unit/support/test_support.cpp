/*
 * Builds the tests' inputs and expected results: a scratch Windows directory, palette data, and
 * grey maps worked out point by point. ReferenceGreyMap walks a grid, counts escape steps with
 * ReferenceEscapeCount and colours them with Grey, while ParameterMap runs the renderer under test
 * on a grid of the same kind, so the two can be compared pixel by pixel.
 */
#include "tests/unit/support/test_support.h"

#include "render/grey_maps.h"

#include <fstream>
#include <random>
#include <sstream>

#include "kernels/kernel_choice.h"
#include "platform/portable/portable.h"
#include "render/palette_file.h"

namespace testing_support {

ScratchWindowsDirectory::ScratchWindowsDirectory() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("quorvane-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_ / "System32");
  portable::SetWindowsDirectory(path_.string());
}

ScratchWindowsDirectory::~ScratchWindowsDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  // Sets a fixed directory, not the one before, so two of these objects must not overlap in
  // lifetime.
  portable::SetWindowsDirectory(".");
}

std::filesystem::path ScratchWindowsDirectory::Write(const std::string& name,
                                                     const std::string& content) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::string ScratchWindowsDirectory::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened reads as an empty string.
  text << in.rdbuf();
  return text.str();
}

int ReferenceEscapeCount(double x, double y, double cRe, double cIm) {
  for (int n = 0; n < 84; ++n) {
    const double xx = x * x;
    const double yy = y * y;
    if (xx + yy > 4.0) return n;
    // Needs the old x, so it is computed before x is overwritten.
    const double nextIm = (x + x) * y + cIm;
    x = (xx - yy) + cRe;
    y = nextIm;
  }
  return 84;
}

// Every test program reads what was uploaded.
[[maybe_unused]] const bool kUploadsRecorded = (portable::recordUploads = true);

void ResetProcessState() {
  ChooseIsa(BestIsa());
  portable::ResetRecorders();
  portable::recordUploads = true;
}

Palette MarkedPalette() {
  Palette palette;
  // The marker falls as the index rises: entry 1 is 0xFE010101, entry 255 is 0x00FFFFFF.
  for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u | (255u - i) << 24;
  return palette;
}

std::vector<unsigned char> PaletteFileBytes(std::int32_t count, int blocks) {
  std::vector<unsigned char> bytes;
  const auto put = [&bytes](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<unsigned char>(value >> shift));
  };
  // The count is written as given, whatever the number of blocks, so a test can make the two
  // disagree.
  put(static_cast<std::uint32_t>(count));
  const Palette marked = MarkedPalette();
  for (int k = 0; k < blocks; ++k) {
    for (int i = 0; i < 256; ++i) put(marked[(i + k) % 256]);
  }
  return bytes;
}

// Count 0 gives 255 and count 84 gives 3, so a count in that range stays within a byte.
std::uint32_t Grey(int n) { return static_cast<std::uint32_t>(255 - 3 * n) * 0x010101u; }

std::vector<std::uint32_t> ReferenceGreyMap(const Grid& g, const JuliaConstant* julia) {
  std::vector<std::uint32_t> pixels;
  double im = g.startIm;
  // Positions are summed step by step; start plus row times step could round differently and shift
  // a count.
  for (int row = 0; row < g.height; ++row, im += g.stepIm) {
    double re = g.startRe;
    for (int col = 0; col < g.width; ++col, re += g.stepRe) {
      pixels.push_back(Grey(julia ? ReferenceEscapeCount(re, im, julia->re, julia->im)
                                  : ReferenceEscapeCount(re, im, re, im)));
    }
  }
  return pixels;
}

std::vector<std::uint32_t> ParameterMap(const Grid& g) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(g.width) * g.height);
  std::vector<double> scratch;
  RenderParameterMap(g.stepRe, g.stepIm, g.startRe, g.startIm, g.height, g.width, pixels.data(),
                     scratch);
  return pixels;
}

}  // namespace testing_support
