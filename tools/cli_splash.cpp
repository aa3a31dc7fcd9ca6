// quorvane splash: the saver's pictures for its resources, rendered by the core
// at build time: the 128 x 128 splash as a 24-bit BMP and the icon.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "render/image_pipeline.h"
#include "tools/cli.h"

namespace cli {
namespace {

constexpr int kSplashSide = 128;
// Every size Windows shows: lists, the taskbar, Explorer's views up to extra large.
constexpr int kIconSides[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

using Bytes = std::vector<unsigned char>;

void Put(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The picture the saver would show at this size, rows from the bottom up.
// scratch holds the threads, made once for every size.
std::vector<std::uint32_t> Render(const SaverSettings& settings, const Palette& palette, int side,
                                  RenderScratch& scratch) {
  Picture picture(side, side);
  RenderPicture(ViewOf(settings), palette, RenderMode::plain, picture.Target(true), scratch);
  const std::uint32_t* pixels = picture.pixelImage.data();
  return {pixels, pixels + picture.pixelImage.size()};
}

void PutInfoHeader(Bytes& out, int width, int height, int bitCount, std::uint32_t imageSize) {
  Put(out, 40, 4);
  Put(out, static_cast<std::uint32_t>(width), 4);
  Put(out, static_cast<std::uint32_t>(height), 4);
  Put(out, 1, 2);  // planes
  Put(out, static_cast<std::uint32_t>(bitCount), 2);
  Put(out, 0, 4);  // uncompressed
  Put(out, imageSize, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
}

// Bottom-up rows of blue, green, red: the pixel image's own order.
Bytes SplashBitmap(const std::vector<std::uint32_t>& pixels, int side) {
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(side) * 3 + 3) & ~3u;
  const std::uint32_t imageSize = rowBytes * static_cast<std::uint32_t>(side);
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  Put(out, 14 + 40 + imageSize, 4);
  Put(out, 0, 4);
  Put(out, 14 + 40, 4);
  PutInfoHeader(out, side, side, 24, imageSize);
  for (int row = 0; row < side; ++row) {
    for (int col = 0; col < side; ++col) Put(out, pixels[row * side + col] & 0xFFFFFF, 3);
    for (std::uint32_t pad = side * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

// One opaque 32-bit image per size, each followed by its empty AND mask.
Bytes Icon(const std::vector<std::vector<std::uint32_t>>& images) {
  Bytes header, data;
  Put(header, 0, 2);
  Put(header, 1, 2);  // an icon
  Put(header, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t k = 0; k < images.size(); ++k) {
    const int side = kIconSides[k];
    const std::uint32_t maskBytes = ((static_cast<std::uint32_t>(side) + 31) / 32 * 4) * side;
    const std::uint32_t colourBytes = static_cast<std::uint32_t>(side) * side * 4;
    const std::uint32_t size = 40 + colourBytes + maskBytes;
    Put(header, static_cast<std::uint32_t>(side), 1);
    Put(header, static_cast<std::uint32_t>(side), 1);
    Put(header, 0, 2);  // no colour table, reserved
    Put(header, 1, 2);  // planes
    Put(header, 32, 2);
    Put(header, size, 4);
    Put(header, offset, 4);
    offset += size;
    PutInfoHeader(data, side, 2 * side, 32, colourBytes + maskBytes);
    for (const std::uint32_t pixel : images[k]) Put(data, (pixel & 0xFFFFFF) | 0xFF000000u, 4);
    data.insert(data.end(), maskBytes, 0);
  }
  header.insert(header.end(), data.begin(), data.end());
  return header;
}

}  // namespace

int SplashCommand(Options& options) {
  const auto [ini, palettes, bmp, ico, threads] = ParseSplashArguments(options);
  RenderScratch scratch;
  UseThreads(scratch, threads);

  const SaverSettings settings = LoadSettingsFrom(ini);
  const Palette palette = LoadPaletteFrom(palettes, settings.paletteIndex);
  if (bmp) {
    const Bytes bytes = SplashBitmap(Render(settings, palette, kSplashSide, scratch), kSplashSide);
    WriteFile(*bmp, bytes.data(), bytes.size());
  }
  if (ico) {
    std::vector<std::vector<std::uint32_t>> images;
    for (const int side : kIconSides) images.push_back(Render(settings, palette, side, scratch));
    const Bytes bytes = Icon(images);
    WriteFile(*ico, bytes.data(), bytes.size());
  }
  return 0;
}

}  // namespace cli
