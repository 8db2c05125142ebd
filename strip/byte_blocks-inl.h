// The block compares of "strip/byte_blocks.h" for one vector target. A source
// that includes this once per target through <hwy/foreach_target.h> gets them
// in mcuclean::HWY_NAMESPACE, compiled for that target. Internal to the core.

// Included once per target: the guard flips with HWY_TARGET_TOGGLE.
#if defined(MCUCLEAN_BYTE_BLOCKS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MCUCLEAN_BYTE_BLOCKS_INL_H_
#undef MCUCLEAN_BYTE_BLOCKS_INL_H_
#else
#define MCUCLEAN_BYTE_BLOCKS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "strip/byte_blocks.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The vectors a block is cut into. Their lane count divides 64: scalable
// vectors may be any multiple of 16 bytes long, so they are capped at 16.
#if HWY_TARGET == HWY_SVE || HWY_TARGET == HWY_SVE2
using BlockTag = hn::CappedTag<uint8_t, 16>;
#else
using BlockTag = hn::CappedTag<uint8_t, 64>;
#endif

// One bit per lane, lane 0 in bit 0. StoreMaskBits writes (lanes + 7) / 8
// bytes and wants room for eight; reading back just the bytes it wrote, in
// one load of their size, lets the compiler keep them in a register.
template <class D, class M>
HWY_INLINE uint64_t maskBits(D d, M mask) {
  constexpr size_t kBytes = (hn::MaxLanes(D()) + 7) / 8;
  uint8_t bits[8];
  hn::StoreMaskBits(d, mask, bits);
  // Both processors this builds for are little-endian.
  if constexpr (kBytes >= 8) {
    uint64_t value;
    std::memcpy(&value, bits, sizeof value);
    return value;
  } else if constexpr (kBytes >= 4) {
    uint32_t value;
    std::memcpy(&value, bits, sizeof value);
    return value;
  } else if constexpr (kBytes >= 2) {
    uint16_t value;
    std::memcpy(&value, bits, sizeof value);
    return value;
  } else {
    return bits[0];
  }
}

MCUCLEAN_INLINE const uint8_t* asBytes(const char* p) {
  return reinterpret_cast<const uint8_t*>(p);
}

struct Blocks {
  // Bit i set where p[i] == c, for i in 0..63.
  static HWY_INLINE uint64_t equal(const char* p, char c) {
    const BlockTag d;
    const size_t lanes = hn::Lanes(d);
    const auto needle = hn::Set(d, static_cast<uint8_t>(c));
    uint64_t mask = 0;
    for (size_t i = 0; i < 64; i += lanes)
      mask |= maskBits(d, hn::Eq(hn::LoadU(d, asBytes(p) + i), needle)) << i;
    return mask;
  }

  // found[c] gets bit i set where p[i] equals the lanes of needleOf(d, c), for i
  // in 0..63 and c below kCount (c comes as a std::integral_constant, so that
  // a needle may be a constant). Each vector of the block is loaded once for
  // all needles.
  template <size_t kCount, class NeedleOf>
  static HWY_INLINE void equalEach(const char* p, const NeedleOf& needleOf, uint64_t* found) {
    equalEachOf(p, needleOf, found, std::make_index_sequence<kCount>());
  }

  // Copies 64 bytes; the two ranges must not overlap.
  static HWY_INLINE void copy64(char* out, const char* in) {
    const BlockTag d;
    const size_t lanes = hn::Lanes(d);
    for (size_t i = 0; i < 64; i += lanes)
      hn::StoreU(hn::LoadU(d, asBytes(in) + i), d, reinterpret_cast<uint8_t*>(out) + i);
  }

 private:
  template <class NeedleOf, size_t... kClass>
  static HWY_INLINE void equalEachOf(const char* p, const NeedleOf& needleOf, uint64_t* found,
                                     std::index_sequence<kClass...>) {
    const BlockTag d;
    const size_t lanes = hn::Lanes(d);
    ((found[kClass] = 0), ...);
    for (size_t i = 0; i < 64; i += lanes) {
      const auto bytes = hn::LoadU(d, asBytes(p) + i);
      ((found[kClass] |=
        maskBits(d, hn::Eq(bytes, needleOf(d, std::integral_constant<size_t, kClass>()))) << i),
       ...);
    }
  }
};

}  // namespace mcuclean::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // MCUCLEAN_BYTE_BLOCKS_INL_H_
