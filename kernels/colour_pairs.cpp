#include "kernels/colour_pairs.h"

#include <algorithm>
#include <memory>

namespace {

struct ColourPairs {
  std::uint32_t palette[256];
  std::uint64_t pairs[256 * 256];
};

thread_local std::unique_ptr<ColourPairs> table;

}  // namespace

const std::uint64_t* ColourPairsOf(const std::uint32_t* palette) {
  if (!table) {
    table = std::make_unique<ColourPairs>();
  } else if (std::equal(palette, palette + 256, table->palette)) {
    return table->pairs;
  }
  std::copy(palette, palette + 256, table->palette);
  for (int high = 0; high < 256; ++high) {
    const std::uint64_t upper = static_cast<std::uint64_t>(palette[high]) << 32;
    std::uint64_t* row = table->pairs + high * 256;
    for (int low = 0; low < 256; ++low) row[low] = upper | palette[low];
  }
  return table->pairs;
}

void ReleaseColourPairs() { table.reset(); }
