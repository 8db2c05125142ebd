// An open descriptor that closes itself through the file system it came from.
#pragma once

#include <utility>

#include "strip/file_system.h"

namespace mcuclean::tree {

class UniqueFd {
 public:
  UniqueFd() = default;
  UniqueFd(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fs_ = other.fs_;
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) fs_->close(fd_);
    fd_ = -1;
  }
  // Closes now and returns close()'s result: a write-back that failed shows
  // only here.
  int close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 ? fs_->close(fd) : 0;
  }

 private:
  FileSystem* fs_ = nullptr;
  int fd_ = -1;
};

}  // namespace mcuclean::tree
