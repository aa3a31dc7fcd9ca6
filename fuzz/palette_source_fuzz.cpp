// The palette source parser on any text: it either fails with a message that
// names the source, or its palettes go through the palette file unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/palette_file.h"
#include "tools/cli.h"
#include "tools/palette_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<cli::NamedPalette> palettes;
  try {
    palettes = cli::ParsePaletteSource(text, "source.txt");
  } catch (const cli::Failure& failure) {
    if (failure.message.rfind("source.txt", 0) != 0) std::abort();
    return 0;
  }
  if (palettes.empty()) std::abort();
  const std::vector<unsigned char> bytes = cli::EncodePaletteFile(palettes);
  std::vector<std::unique_ptr<Palette>> read;
  if (!ReadAllPalettes(bytes.data(), bytes.size(), read) || read.size() != palettes.size()) {
    std::abort();
  }
  for (std::size_t k = 0; k < read.size(); ++k) {
    if (*read[k] != palettes[k].palette) std::abort();
    for (const std::uint32_t entry : *read[k]) {
      if (entry >> 24 != 0) std::abort();  // the source gives colours only
    }
  }
  return 0;
}
