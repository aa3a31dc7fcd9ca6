// The colours of every pair of neighbouring index bytes, for the cycling and
// refresh kernels: one 64-bit lookup gives two pixels, so a gather of eight
// lanes colours sixteen pixels. Pair (low, high), read as the little-endian
// 16-bit word low | high << 8, holds palette[low] | palette[high] << 32.
#pragma once

#include <cstdint>

// The pairs of this palette. Each thread keeps one table (512 KiB), made
// again only when a call brings a palette that differs from the last one.
const std::uint64_t* ColourPairsOf(const std::uint32_t* palette);
// Gives this thread's table back (a view that closes gives back all it took);
// the next call makes it again.
void ReleaseColourPairs();
