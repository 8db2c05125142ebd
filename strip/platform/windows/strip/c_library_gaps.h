// What the core takes from the C library of a POSIX host and MinGW's lacks;
// the Windows build includes this ahead of every source of the core and of
// what links it.
#pragma once

#include <cstddef>

// The last `c` in the `n` bytes from `s`, or null.
inline void* memrchr(const void* s, int c, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(s) + n;
  while (p != s)
    if (*--p == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p);
  return nullptr;
}

// The first `needle` of `size` bytes in the `haystackSize` bytes from
// `haystack`, or null; an empty needle is found at the start.
inline void* memmem(const void* haystack, size_t haystackSize, const void* needle, size_t size) {
  const unsigned char* h = static_cast<const unsigned char*>(haystack);
  const unsigned char* n = static_cast<const unsigned char*>(needle);
  if (size == 0) return const_cast<unsigned char*>(h);
  for (size_t at = 0; at + size <= haystackSize; ++at) {
    if (h[at] != n[0]) continue;
    size_t i = 1;
    while (i < size && h[at + i] == n[i]) ++i;
    if (i == size) return const_cast<unsigned char*>(h + at);
  }
  return nullptr;
}
