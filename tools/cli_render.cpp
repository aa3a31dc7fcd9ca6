// quorvane settings / quorvane render
#include <cstdio>

#include "kernels/kernel_choice.h"
#include "render/image_pipeline.h"
#include "tools/cli.h"

namespace cli {

namespace {

// --isa NAME: that instruction set's kernels instead of the widest this
// processor runs, so that each can be checked against the scalar ones.
void ChooseIsaByName(const std::string& name) {
  Isa isa;
  if (!IsaFromName(name.c_str(), isa)) {
    throw Failure{"unknown instruction set '" + name + "' (scalar, sse2, avx2 or avx512)"};
  }
  if (!ChooseIsa(isa)) throw Failure{"this processor or system does not run " + name + " kernels"};
}

}  // namespace

int SettingsCommand(Options& options) {
  SaverSettings settings = LoadSettingsFrom(ParseSettingsArguments(options).ini);
  std::printf("[%s]\n", kDefaultSection);
  for (const SettingEntry& entry : SettingsForSave(settings)) {
    std::printf("%s=%s\n", entry.key, entry.value.c_str());
  }
  return 0;
}

int RenderCommand(Options& options) {
  const RenderRequest request = ParseRenderArguments(options);
  const auto& [ini, palettes, png, indices, pixels, isa, width, height, cycle, swapped, antialias] =
      request;
  if (isa) ChooseIsaByName(*isa);

  const SaverSettings settings = LoadSettingsFrom(ini);
  const Palette palette = LoadPaletteFrom(palettes, settings.paletteIndex);
  const FractalView view = ViewOf(settings);
  Picture picture(width, height);
  if (antialias && !swapped) {
    // As the dialog's button. Its first pass is the plain render, so the index
    // image is the plain one.
    RenderPicture(view, palette, RenderMode::antiAliased, picture.Target(true), picture.scratch);
  } else {
    RenderPicture(view, palette, RenderMode::plain, picture.Target(), picture.scratch);
  }
  if (swapped) {
    // The map goes into the pixels only; the index image keeps the plain render
    // above, as the dialog's keeps its last Julia render under the map, and
    // cycling re-colours from it. Swapped wins over --antialias: the dialog
    // disables its 2x button while swapped.
    RenderPicture(view, palette, RenderMode::parameterPlane, picture.Target(), picture.scratch);
  }
  // 256 steps bring every index back, so only the remainder changes the picture.
  const int remainder = static_cast<int>(cycle % 256);
  const int steps = remainder < 0 ? -remainder : remainder;
  const std::size_t count = PixelCount(width, height);
  for (int i = 0; i < steps; ++i) {
    CyclePixels(picture.indexImage.data(), picture.pixelImage.data(), count, cycle > 0 ? 1 : -1,
                palette, nullptr);
  }

  if (png) {
    WritePng(*png, picture.pixelImage.data(), width, height);
  } else if (indices) {
    WriteFile(*indices, picture.indexImage.data(), picture.indexImage.size());
  } else {
    std::vector<unsigned char> bytes;
    bytes.reserve(picture.pixelImage.size() * 4);
    for (const std::uint32_t p : picture.pixelImage) {
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(p >> shift));
    }
    WriteFile(*pixels, bytes.data(), bytes.size());
  }
  return 0;
}

}  // namespace cli
