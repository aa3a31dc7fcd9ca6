// The saver's palette store: its one current palette block.
#include "explorer/module/palette_store.h"

#include "explorer/module/palette_store.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "render/palette_file.h"

std::unique_ptr<Palette> saverPalette;

bool LoadPalette() {
  saverPalette = std::make_unique<Palette>();
  // The assignment above freed the previous block, so the render state's raw pointer is renewed
  // before the read, whether or not that succeeds.
  renderState.palette = saverPalette.get();
  return ReadPaletteBlock(paletteFilePath.c_str(), saverSettings.paletteIndex, *saverPalette);
}

void MakeGreyPalette() {
  if (!saverPalette) {
    saverPalette = std::make_unique<Palette>();
    renderState.palette = saverPalette.get();
  }
  *saverPalette = GreyPalette();
}

void ReleasePalette() {
  // Compared before the reset, while the address is still held; a pointer to another palette is
  // left alone.
  if (renderState.palette == saverPalette.get()) renderState.palette = nullptr;
  saverPalette.reset();
}
