// Byte searches over 64-byte blocks for the filters' bulk paths: one bit per
// byte, so a filter finds every byte that matters in a block at once.
// Internal to the core.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#define MCUCLEAN_INLINE inline __attribute__((always_inline))
#define MCUCLEAN_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
// On a scan's entry point: everything it calls is inlined into it and so
// compiled for the entry point's instruction set.
#define MCUCLEAN_FLATTEN __attribute__((flatten))

namespace mcuclean::blocks {

// Bits at and above `pos` (none for pos == 64).
MCUCLEAN_INLINE uint64_t from(unsigned pos) { return pos < 64 ? ~uint64_t{0} << pos : 0; }

// Bits below `len`.
MCUCLEAN_INLINE uint64_t below(unsigned len) {
  return len < 64 ? (uint64_t{1} << len) - 1 : ~uint64_t{0};
}

// A scan reads up to 128 bytes from the start of each 64-byte block: 64 to
// copy from any position in it and the bytes after it for two-byte markers.
// Returns the block itself where that much of the input remains, else a copy
// of what remains in `spare`, padded with NULs so nothing stale is read.
struct PaddedTail {
  alignas(32) char bytes[128];
};
MCUCLEAN_INLINE const char* readableBlock(const char* p, const char* end, PaddedTail& spare) {
  const size_t remaining = end - p;
  if (remaining >= sizeof spare.bytes) return p;
  std::memcpy(spare.bytes, p, remaining);
  std::memset(spare.bytes + remaining, 0, sizeof spare.bytes - remaining);
  return spare.bytes;
}

// Every x86-64 processor has SSE2.
struct Sse2 {
  // Bit i set where p[i] == c, for i in 0..63.
  static MCUCLEAN_INLINE uint64_t equal(const char* p, char c) {
    const __m128i needle = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      mask |= static_cast<uint64_t>(
                  static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, needle))))
              << (16 * i);
    }
    return mask;
  }
  static MCUCLEAN_INLINE void copy64(char* out, const char* in) {
    for (int i = 0; i < 4; ++i)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)));
  }
};

struct Avx2 {
  static MCUCLEAN_AVX2 uint64_t equal(const char* p, char c) {
    const __m256i needle = _mm256_set1_epi8(c);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const uint32_t lowMask =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, needle)));
    const uint32_t highMask =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, needle)));
    return lowMask | static_cast<uint64_t>(highMask) << 32;
  }
  static MCUCLEAN_AVX2 void copy64(char* out, const char* in) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)));
  }
};

// Tests set this to cover the SSE2 path on a processor that has AVX2.
inline bool avx2Disabled = false;

inline bool useAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  return have && !avx2Disabled;
}

}  // namespace mcuclean::blocks
