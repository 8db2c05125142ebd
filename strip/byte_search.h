// Finding the next byte of a small fixed set: the skip that lets the
// literal-aware filters pass over the bytes that cannot change their state.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mcuclean::search {

// The plain rule: the first byte in [p, end) that equals one of Bytes, or end.
template <char... Bytes>
inline const char* findAnyScalar(const char* p, const char* end) {
  for (; p < end; ++p) {
    const char c = *p;
    if (((c == Bytes) || ...)) return p;
  }
  return end;
}

// The same result, 16 bytes at a time where SSE2 is there; never reads outside
// [p, end).
template <char... Bytes>
inline const char* findAny(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(Bytes)))), ...);
    if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  return findAnyScalar<Bytes...>(p, end);
}

// The plain rule: whether [p, end) holds a CR that is not right before an LF.
inline bool holdsCrNotBeforeLfScalar(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p == '\r' && (p + 1 == end || p[1] != '\n')) return true;
  return false;
}

// The same answer, 16 bytes at a time where SSE2 is there.
inline bool holdsCrNotBeforeLf(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 17; p += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr))))
      return true;
  }
#endif
  return holdsCrNotBeforeLfScalar(p, end);
}

// The same search over one buffer with many stops: for each 64-byte block the
// positions of every byte of Classes are found at once, so that each stop only
// picks the next bit of the bytes it asks for. Every byte a search asks for
// must be one of Classes.
template <char... Classes>
class BlockIndex {
 public:
  BlockIndex(const char* begin, const char* end) : begin_(begin), end_(end) {}

  // The positions of Bytes in the 64-byte block that holds p, from p on: bit i
  // stands for block()[i]. p must lie before end.
  template <char... Bytes>
  uint64_t bitsFrom(const char* p) {
    static_assert(((indexOf(Bytes) < sizeof...(Classes)) && ...), "not one of the classes");
    reach(p);
    return (masks_[indexOf(Bytes)] | ...) & (~uint64_t{0} << (p - block_));
  }
  const char* block() const { return block_; }

  // Makes the block start at p, so that the next 64 bytes from p are seen at
  // once (a line that crosses the aligned blocks' boundary).
  void startBlockAt(const char* p) { load(p); }

  // The first byte in [p, end) that equals one of Bytes, or end.
  template <char... Bytes>
  const char* find(const char* p) {
    static_assert(((indexOf(Bytes) < sizeof...(Classes)) && ...), "not one of the classes");
    while (p < end_) {
      reach(p);
      const uint64_t hits = (masks_[indexOf(Bytes)] | ...) & (~uint64_t{0} << (p - block_));
      if (hits) return block_ + __builtin_ctzll(hits);
      p = block_ + 64;
    }
    return end_;
  }

 private:
  static constexpr char kClasses[sizeof...(Classes)] = {Classes...};
  static constexpr size_t indexOf(char c) {
    for (size_t i = 0; i < sizeof...(Classes); ++i)
      if (kClasses[i] == c) return i;
    return sizeof...(Classes);  // not a class: no valid index, so it fails to compile
  }

  // Loads the aligned block that holds p, unless the block in hand does.
  void reach(const char* p) {
    if (!block_ || p < block_ || p - block_ >= 64) load(begin_ + ((p - begin_) & ~size_t{63}));
  }

  void load(const char* block) {
    block_ = block;
    const size_t size = end_ - block < 64 ? end_ - block : 64;
#if defined(__SSE2__)
    if (size == 64) {
      __m128i v[4];
      for (int i = 0; i < 4; ++i)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
      for (size_t c = 0; c < sizeof...(Classes); ++c) {
        const __m128i byte = _mm_set1_epi8(kClasses[c]);
        uint64_t mask = 0;
        for (int i = 0; i < 4; ++i)
          mask |= static_cast<uint64_t>(
                      static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], byte))))
                  << (16 * i);
        masks_[c] = mask;
      }
      return;
    }
#endif
    for (size_t c = 0; c < sizeof...(Classes); ++c) {
      uint64_t mask = 0;
      for (size_t i = 0; i < size; ++i)
        if (block[i] == kClasses[c]) mask |= uint64_t{1} << i;
      masks_[c] = mask;
    }
  }

  const char* const begin_;
  const char* const end_;
  const char* block_ = nullptr;
  uint64_t masks_[sizeof...(Classes)] = {};
};

}  // namespace mcuclean::search
