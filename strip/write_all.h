// The one way the core hands bytes to a file. Internal to the core.
#pragma once

#include <cstddef>

#include "strip/file_system.h"

namespace mcuclean {

// Writes all `count` bytes at `data` to `fd` through `fs`: a short write is
// continued and one a signal interrupted is retried. Returns 0 once every
// byte is written, else the errno of the write that failed; a write that
// takes no byte is a full disk (ENOSPC), whatever errno holds. Bytes written
// before a failure stay written. What fs.write throws goes through.
int writeAll(FileSystem& fs, int fd, const char* data, size_t count);

}  // namespace mcuclean
