// The palette file readers on any bytes, from memory and from a file: every
// whole block inside the count is listed, and reading one block gives the same.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/palette_file.h"

namespace {

// The bytes as a file that the platform's open can name.
std::string AsFile(const std::uint8_t* data, std::size_t size, int& descriptor) {
  descriptor = memfd_create("palettes", MFD_CLOEXEC);
  if (descriptor < 0 || write(descriptor, data, size) != static_cast<ssize_t>(size)) std::abort();
  return "/proc/self/fd/" + std::to_string(descriptor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int32_t count = 0;
  if (size >= 4) {
    count = static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                      std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
  }
  const std::size_t blocks = size < 4 ? 0 : (size - 4) / kPaletteBlockSize;
  const std::size_t whole = count <= 0 ? 0 : std::min<std::size_t>(blocks, count);

  std::vector<std::unique_ptr<Palette>> listed;
  if (ReadAllPalettes(data, size, listed) != (whole > 0) || listed.size() != whole) std::abort();

  int descriptor = -1;
  const std::string path = AsFile(data, size, descriptor);
  std::vector<std::unique_ptr<Palette>> fromFile;
  ReadAllPalettes(path.c_str(), fromFile);
  if (fromFile.size() != whole) std::abort();

  const int indices[] = {-1, 0, static_cast<int>(whole) - 1, static_cast<int>(whole), count};
  for (const int index : indices) {
    Palette block{};
    Palette blockFromFile{};
    const bool read = ReadPaletteBlock(data, size, index, block);
    if (read != (index >= 0 && static_cast<std::size_t>(index) < whole)) std::abort();
    if (ReadPaletteBlock(path.c_str(), index, blockFromFile) != read) std::abort();
    if (read && (block != *listed[index] || blockFromFile != block)) std::abort();
  }
  for (std::size_t k = 0; k < whole; ++k) {
    if (*fromFile[k] != *listed[k]) std::abort();
    // Entry i is the four bytes at 4 + 1024 k + 4 i, little-endian.
    std::uint32_t first;
    std::memcpy(&first, data + 4 + kPaletteBlockSize * k, 4);
    if ((*listed[k])[0] != first) std::abort();
  }
  close(descriptor);
  return 0;
}
