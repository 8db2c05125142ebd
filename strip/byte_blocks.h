// The filters' bulk paths look at 64-byte blocks, with one bit per byte, so a
// filter finds every byte that matters in a block at once. This header holds
// what does not depend on the instruction set; "strip/byte_blocks-inl.h" holds
// the compares, once per vector target. Internal to the core.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "strip/always_inline.h"

// True in the pass of a vector scan's source compiled for a target without
// vectors (HWY_EMU128, HWY_SCALAR), which takes the scan's plain rule instead.
// Read in `#if` inside each pass, after <hwy/highway.h>.
#define MCUCLEAN_NO_VECTORS (HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR)

namespace mcuclean::blocks {

// Bits at and above `pos` (none for pos == 64).
MCUCLEAN_INLINE uint64_t from(unsigned pos) { return pos < 64 ? ~uint64_t{0} << pos : 0; }

// Bits below `len`.
MCUCLEAN_INLINE uint64_t below(unsigned len) {
  return len < 64 ? (uint64_t{1} << len) - 1 : ~uint64_t{0};
}

// The bytes right before one of a class, whose bits in a block are `bits`: the
// block's last byte is one when the byte behind the block is of the class
// (`behindIs`).
MCUCLEAN_INLINE uint64_t before(uint64_t bits, bool behindIs) {
  return bits >> 1 | uint64_t{behindIs} << 63;
}

// Position of the lowest set bit; `bits` must not be 0.
MCUCLEAN_INLINE unsigned lowest(uint64_t bits) { return std::countr_zero(bits); }

// A scan reads up to 128 bytes from the start of each 64-byte block: 64 to
// copy from any position in it and the bytes after it for two-byte markers.
// Returns the block itself where that much of the input remains, else a copy
// of what remains in `spare`, padded with NULs so nothing stale is read.
struct PaddedTail {
  alignas(64) char bytes[128];
};
MCUCLEAN_INLINE const char* readableBlock(const char* p, const char* end, PaddedTail& spare) {
  const size_t remaining = end - p;
  if (remaining >= sizeof spare.bytes) return p;
  std::memcpy(spare.bytes, p, remaining);
  std::memset(spare.bytes + remaining, 0, sizeof spare.bytes - remaining);
  return spare.bytes;
}

}  // namespace mcuclean::blocks
