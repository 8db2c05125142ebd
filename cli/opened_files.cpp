#include "opened_files.h"

namespace mcuclean {

void OpenedFiles::add(std::string name, int fd, bool keepContents) {
  named_.push_back({std::move(name), fd, keepContents});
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
  if (named != nullptr && named->keepContents) return 0;
  return inner_.ftruncate(fd, length);
}

}  // namespace mcuclean
