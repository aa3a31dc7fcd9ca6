// The colours of every pair of neighbouring index bytes, for the cycling and
// refresh kernels: one 64-bit lookup gives two pixels, so a gather of eight
// lanes colours sixteen pixels. Pair (low, high), read as the little-endian
// 16-bit word low | high << 8, holds palette[low] | palette[high] << 32.
#pragma once

#include <cstdint>

// The pairs of a palette for one kernel call. The process keeps one table
// (512 KiB), made again only when a call brings a palette that differs from
// the last one while no other call reads it; calls of one palette on many
// threads (the slices of one colour pass) read it together. A call whose
// palette differs from the one others are reading makes a table of its own
// for the call instead. No thread-local storage: a view that closes gives
// everything back (ReleaseColourPairs). pairs is null for a null palette and
// when there is no memory for a table: the caller then looks up each index
// itself.
class ColourPairsLease {
 public:
  explicit ColourPairsLease(const std::uint32_t* palette);
  ~ColourPairsLease();
  ColourPairsLease(const ColourPairsLease&) = delete;
  ColourPairsLease& operator=(const ColourPairsLease&) = delete;

  const std::uint64_t* pairs = nullptr;
  struct Table;

 private:
  Table* own_ = nullptr;  // the call's own table, when the shared one was held
  bool holdsShared_ = false;
};

// Gives the shared table back to the system; the next call makes it again.
void ReleaseColourPairs();
