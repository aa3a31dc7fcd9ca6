#include "kernels/colour_pairs.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

struct ColourPairsLease::Table {
  std::uint32_t palette[256];
  std::uint64_t pairs[256 * 256];
};

namespace {

ColourPairsLease::Table* shared = nullptr;
// Who uses the shared table: n >= 0 calls read it, -1 while one call makes it
// again or gives it back. Readers of one palette share it at once, so the
// threads of one colour pass make no table each.
std::atomic<int> sharedUsers{0};
constexpr int kMaking = -1;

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
  int users = sharedUsers.load(std::memory_order_acquire);
  // A table being made is ready within a moment; wait that moment before
  // making one of our own.
  for (int spins = 0; users == kMaking && spins < 64; ++spins) {
    std::this_thread::yield();
    users = sharedUsers.load(std::memory_order_acquire);
  }
  while (users != kMaking) {
    if (users == 0) {
      // No reader: this call may make the table again for its palette.
      if (!sharedUsers.compare_exchange_weak(users, kMaking, std::memory_order_acquire)) continue;
      if (!shared) {
        shared = new (std::nothrow) Table;
        if (shared) Fill(*shared, palette);
      } else if (!std::equal(palette, palette + 256, shared->palette)) {
        Fill(*shared, palette);
      }
      if (!shared) {
        sharedUsers.store(0, std::memory_order_release);
        return;
      }
      sharedUsers.store(1, std::memory_order_release);
      holdsShared_ = true;
      pairs = shared->pairs;
      return;
    }
    // Others read it: share it if it holds this palette.
    if (!sharedUsers.compare_exchange_weak(users, users + 1, std::memory_order_acquire)) continue;
    if (shared && std::equal(palette, palette + 256, shared->palette)) {
      holdsShared_ = true;
      pairs = shared->pairs;
      return;
    }
    sharedUsers.fetch_sub(1, std::memory_order_release);
    break;
  }
  // Held for another palette, or being made: a table of the call's own.
  own_ = new (std::nothrow) Table;
  if (!own_) return;
  Fill(*own_, palette);
  pairs = own_->pairs;
}

ColourPairsLease::~ColourPairsLease() {
  delete own_;
  if (holdsShared_) sharedUsers.fetch_sub(1, std::memory_order_release);
}

void ReleaseColourPairs() {
  int idle = 0;
  if (!sharedUsers.compare_exchange_strong(idle, kMaking, std::memory_order_acquire)) {
    return;  // in use: kept
  }
  delete shared;
  shared = nullptr;
  sharedUsers.store(0, std::memory_order_release);
}
