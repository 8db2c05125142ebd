// Finding the next byte of a small fixed set: the skip that lets the
// literal-aware filters pass over the bytes that cannot change their state.
#pragma once

#include <cstddef>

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

}  // namespace mcuclean::search
