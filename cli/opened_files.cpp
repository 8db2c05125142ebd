#include "opened_files.h"

namespace mcuclean {

void OpenedFiles::add(std::string name, int fd, Handling handling) {
  named_.push_back({std::move(name), fd, handling});
}

int OpenedFiles::open(const char* path, int flags, mode_t mode) {
  for (const Named& named : named_) {
    if (named.name == path) return named.fd;
  }
  return inner_.open(path, flags, mode);
}

const OpenedFiles::Named* OpenedFiles::handedOut(int fd) const {
  for (const Named& named : named_) {
    if (named.fd == fd) return &named;
  }
  return nullptr;
}

int OpenedFiles::close(int fd) {
  if (handedOut(fd) != nullptr) return 0;
  return inner_.close(fd);
}

int OpenedFiles::ftruncate(int fd, off_t length) {
  const Named* named = handedOut(fd);
  if (named != nullptr && named->handling.keepContents) return 0;
  return inner_.ftruncate(fd, length);
}

int OpenedFiles::fstat(int fd, FileStatus* st) {
  const Named* named = handedOut(fd);
  if (named != nullptr && named->handling.known != nullptr) {
    *st = *named->handling.known;
    return 0;
  }
  return inner_.fstat(fd, st);
}

int OpenedFiles::lockWholeFile(int fd, short type) {
  const Named* named = handedOut(fd);
  if (named != nullptr && named->handling.unshared) return 0;
  return inner_.lockWholeFile(fd, type);
}

}  // namespace mcuclean
