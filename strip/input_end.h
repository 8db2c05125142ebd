// Where the input of a source ends. Internal to the core.
#pragma once

#include <cstddef>
#include <cstring>

namespace mcuclean {

// How many of the `count` bytes just read at `fresh` belong to the input: all
// of them, or those before the first Ctrl-Z (0x1A), which ends the input.
inline size_t inputPartOf(const char* fresh, size_t count) {
  const void* mark = std::memchr(fresh, 0x1a, count);
  return mark ? static_cast<size_t>(static_cast<const char*>(mark) - fresh) : count;
}

}  // namespace mcuclean
