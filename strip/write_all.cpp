#include "strip/write_all.h"

#include <cerrno>

namespace mcuclean {

int writeAll(FileSystem& fs, int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t done = fs.write(fd, data, count);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return ENOSPC;
    data += done;
    count -= static_cast<size_t>(done);
  }
  return 0;
}

}  // namespace mcuclean
