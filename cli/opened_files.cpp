#include "opened_files.h"

#include <fcntl.h>

#include <cerrno>

namespace mcuclean {

void OpenedFiles::add(std::string name, int fd, bool keepContents) {
  named_.push_back({std::move(name), fd, keepContents});
}

int OpenedFiles::open(const char* path, int flags, mode_t mode) {
  for (const Named& named : named_) {
    if (named.name != path) continue;
    const int copy = ::fcntl(named.fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 && named.keepContents) keptCopies_.insert(copy);
    return copy;
  }
  return inner_.open(path, flags, mode);
}

int OpenedFiles::close(int fd) {
  keptCopies_.erase(fd);
  return inner_.close(fd);
}

int OpenedFiles::ftruncate(int fd, off_t length) {
  if (keptCopies_.count(fd) != 0) return 0;
  return inner_.ftruncate(fd, length);
}

}  // namespace mcuclean
