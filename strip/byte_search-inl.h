// The vector forms of the byte searches of "strip/byte_search.h" for one
// target. "strip/byte_search.cpp" includes this once per target through
// <hwy/foreach_target.h>. Internal to the core.

// Included once per target: the guard flips with HWY_TARGET_TOGGLE.
#if defined(MCUCLEAN_BYTE_SEARCH_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MCUCLEAN_BYTE_SEARCH_INL_H_
#undef MCUCLEAN_BYTE_SEARCH_INL_H_
#else
#define MCUCLEAN_BYTE_SEARCH_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "strip/byte_blocks-inl.h"
#include "strip/byte_search.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::HWY_NAMESPACE {

struct Search {
  // masks[b * count + c] gets bit i set where p[64 * b + i] == classes[c].
  // Each mask is found whole and stored once: the blocks are many.
  static HWY_INLINE void classMasksOfBlocks(const char* p, size_t blocks, const char* classes,
                                            size_t count, uint64_t* masks) {
#if !HWY_HAVE_SCALABLE
    if (classMasksOfBlocksByCount(p, blocks, classes, count, masks,
                                  std::make_index_sequence<kMostUnrolledClasses>()))
      return;
#endif
    for (size_t b = 0; b < blocks; ++b, p += 64, masks += count)
      for (size_t c = 0; c < count; ++c) masks[c] = Blocks::equal(p, classes[c]);
  }

#if !HWY_HAVE_SCALABLE
  // The filters' class counts: with the count known, each needle is set once
  // for all blocks and stays in a register, and each vector of a block is
  // loaded once for all classes.
  static constexpr size_t kMostUnrolledClasses = 12;

  template <size_t... Counts>
  static HWY_INLINE bool classMasksOfBlocksByCount(const char* p, size_t blocks,
                                                   const char* classes, size_t count,
                                                   uint64_t* masks,
                                                   std::index_sequence<Counts...>) {
    return ((count == Counts + 1 &&
             (classMasksOfBlocksOf<Counts + 1>(p, blocks, classes, masks), true)) ||
            ...);
  }

  template <size_t kCount>
  static HWY_INLINE void classMasksOfBlocksOf(const char* p, size_t blocks, const char* classes,
                                              uint64_t* masks) {
    const BlockTag d;
    hn::Vec<BlockTag> needles[kCount];
    for (size_t c = 0; c < kCount; ++c) needles[c] = hn::Set(d, static_cast<uint8_t>(classes[c]));
    const auto needleOf = [&needles](BlockTag, size_t c) { return needles[c]; };
    for (size_t b = 0; b < blocks; ++b, p += 64, masks += kCount) {
      // The index finds a run of blocks at once, then reads them; the next
      // run's bytes are asked for while this one is found.
      __builtin_prefetch(p + 64 * search::kRunBlocks);
      uint64_t found[kCount];
      Blocks::equalEach<kCount>(p, needleOf, found);
      for (size_t c = 0; c < kCount; ++c) masks[c] = found[c];
    }
  }
#endif

  // How far from p, a vector at a time, no `needle` (size bytes, at least
  // one) starts: each vector's candidates are the bytes that equal the
  // needle's first byte and lie right before its last, which then are
  // compared whole. Stops at the first match and where fewer than a vector
  // and the needle are left; the caller finishes with the plain loop.
  static HWY_INLINE const char* skipToString(const char* p, const char* end, const char* needle,
                                             size_t size) {
    const BlockTag d;
    const size_t lanes = hn::Lanes(d);
    const auto first = hn::Set(d, static_cast<uint8_t>(needle[0]));
    const auto last = hn::Set(d, static_cast<uint8_t>(needle[size - 1]));
    while (static_cast<size_t>(end - p) >= lanes + size - 1) {
      const auto hits = hn::And(hn::Eq(hn::LoadU(d, asBytes(p)), first),
                                hn::Eq(hn::LoadU(d, asBytes(p) + size - 1), last));
      const intptr_t at = hn::FindFirstTrue(d, hits);
      if (at < 0) {
        p += lanes;
      } else if (std::memcmp(p + at, needle, size) == 0) {
        return p + at;
      } else {
        p += at + 1;
      }
    }
    return p;
  }

  // How many bytes from p, taken a vector at a time, hold none of set[0..count);
  // stops at the first vector that holds one and at the last whole vector
  // before end. The caller finishes with the plain loop.
  static HWY_INLINE const char* skipToAny(const char* p, const char* end, const char* set,
                                          size_t count) {
    const BlockTag d;
    const size_t lanes = hn::Lanes(d);
    while (static_cast<size_t>(end - p) >= lanes) {
      const auto bytes = hn::LoadU(d, asBytes(p));
      auto hits = hn::Eq(bytes, hn::Set(d, static_cast<uint8_t>(set[0])));
      for (size_t c = 1; c < count; ++c)
        hits = hn::Or(hits, hn::Eq(bytes, hn::Set(d, static_cast<uint8_t>(set[c]))));
      const intptr_t first = hn::FindFirstTrue(d, hits);
      if (first >= 0) return p + first;
      p += lanes;
    }
    return p;
  }
};

}  // namespace mcuclean::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // MCUCLEAN_BYTE_SEARCH_INL_H_
