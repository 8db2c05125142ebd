#include "strip/file_system.h"

#include <cerrno>

#include "strip/io_error.h"

namespace mcuclean {

int openAndStat(FileSystem& fs, const std::string& path, int flags, mode_t mode, FileStatus& st) {
  int fd;
  do {
    fd = fs.open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throwHostError(errno, path);
  if (fs.fstat(fd, &st) != 0) {
    const int err = errno;
    fs.close(fd);
    throwHostError(err, path);
  }
  return fd;
}

}  // namespace mcuclean
