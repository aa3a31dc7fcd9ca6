#include "kernels/colour_pairs.h"

#include <algorithm>
#include <atomic>
#include <new>

struct ColourPairsLease::Table {
  std::uint32_t palette[256];
  std::uint64_t pairs[256 * 256];
};

namespace {

ColourPairsLease::Table* shared = nullptr;
std::atomic<bool> sharedHeld{false};

void Fill(ColourPairsLease::Table& table, const std::uint32_t* palette) {
  std::copy(palette, palette + 256, table.palette);
  for (int high = 0; high < 256; ++high) {
    const std::uint64_t upper = static_cast<std::uint64_t>(palette[high]) << 32;
    std::uint64_t* row = table.pairs + high * 256;
    for (int low = 0; low < 256; ++low) row[low] = upper | palette[low];
  }
}

}  // namespace

ColourPairsLease::ColourPairsLease(const std::uint32_t* palette) {
  if (!palette) return;
  if (sharedHeld.exchange(true, std::memory_order_acquire)) {
    own_ = new (std::nothrow) Table;
    if (!own_) return;
    Fill(*own_, palette);
    pairs = own_->pairs;
    return;
  }
  holdsShared_ = true;
  if (!shared) {
    shared = new (std::nothrow) Table;
    if (!shared) return;
    Fill(*shared, palette);
  } else if (!std::equal(palette, palette + 256, shared->palette)) {
    Fill(*shared, palette);
  }
  pairs = shared->pairs;
}

ColourPairsLease::~ColourPairsLease() {
  delete own_;
  if (holdsShared_) sharedHeld.store(false, std::memory_order_release);
}

void ReleaseColourPairs() {
  if (sharedHeld.exchange(true, std::memory_order_acquire)) return;  // in use: kept
  delete shared;
  shared = nullptr;
  sharedHeld.store(false, std::memory_order_release);
}
