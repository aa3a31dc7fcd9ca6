// quorvane settings / quorvane render
#include <cstdio>

#include "dialog/config_dialog_state.h"
#include "kernels/kernel_choice.h"
#include "saver/image_pipeline.h"
#include "saver/palette_file.h"
#include "saver/settings.h"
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
  LoadSettingsFrom(ParseSettingsArguments(options).ini);
  std::printf("[%s]\n", settingsSection.c_str());
  for (const SettingEntry& entry : SettingsForSave()) {
    std::printf("%s=%s\n", entry.key, entry.value.c_str());
  }
  return 0;
}

int RenderCommand(Options& options) {
  const RenderRequest request = ParseRenderArguments(options);
  const auto& [ini, palettes, png, indices, pixels, isa, width, height, cycle, swapped, antialias] =
      request;
  if (isa) ChooseIsaByName(*isa);

  LoadSettingsFrom(ini);
  const Palette palette = LoadPaletteFrom(palettes);
  renderState.palette = &palette;
  SetViewSize(width, height);
  if (antialias && !swapped) {
    // As the dialog's button: the request holds for this one render only. Its
    // first pass is the plain render, so the index image is the plain one.
    AllocateAntiAliasBuffer();
    configDialogState.antiAliasRequested = true;
    RenderView();
    configDialogState.antiAliasRequested = false;
  } else {
    RenderView();
  }
  if (swapped) {
    // The map goes into the pixels only; the index image keeps the plain render
    // above, as the dialog's keeps its last Julia render under the map, and
    // cycling re-colours from it. Swapped wins over --antialias: the dialog
    // disables its 2x button while swapped.
    configDialogState.swapped = true;
    RenderView();
    configDialogState.swapped = false;
  }
  // 256 steps bring every index back, so only the remainder changes the picture.
  const int remainder = static_cast<int>(cycle % 256);
  const int steps = remainder < 0 ? -remainder : remainder;
  for (int i = 0; i < steps; ++i) cycle > 0 ? CycleForward() : CycleBackward();

  if (png) {
    WritePng(*png, renderState.pixelImage.data(), width, height);
  } else if (indices) {
    WriteFile(*indices, renderState.indexImage.data(), renderState.indexImage.size());
  } else {
    std::vector<unsigned char> bytes;
    bytes.reserve(renderState.pixelImage.size() * 4);
    for (const std::uint32_t p : renderState.pixelImage) {
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(p >> shift));
    }
    WriteFile(*pixels, bytes.data(), bytes.size());
  }
  renderState.palette = nullptr;
  return 0;
}

}  // namespace cli
