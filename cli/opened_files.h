// A file system for one conversion whose files the caller has already opened
// and checked: the conversion opens them by name, and gets the caller's
// descriptor instead of a new lookup of the name, which someone may have
// changed in between. Closing it is left to the caller. Every other call goes
// to the file system below.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "strip/file_system.h"

namespace mcuclean {

class OpenedFiles : public FileSystem {
 public:
  explicit OpenedFiles(FileSystem& inner) : inner_(inner) {}

  // How the conversion's calls on a handed-out descriptor are taken.
  struct Handling {
    // ftruncate does nothing, so that the output goes on at the descriptor's
    // offset: standard output redirected to a file that already holds lines,
    // or a file just made.
    bool keepContents = false;
    // lockWholeFile does nothing: the caller made the file a moment ago under
    // a name nobody could guess, so nobody else holds it.
    bool unshared = false;
    // fstat gives this, the caller's own, taken when it opened the file.
    const FileStatus* known = nullptr;
  };

  // open(`name`) hands out `fd`, which stays the caller's: close() on it
  // does nothing.
  void add(std::string name, int fd, Handling handling);
  void add(std::string name, int fd) { add(std::move(name), fd, Handling{}); }

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buf, size_t count) override { return inner_.read(fd, buf, count); }
  ssize_t write(int fd, const void* buf, size_t count) override {
    return inner_.write(fd, buf, count);
  }
  int close(int fd) override;
  int fstat(int fd, FileStatus* st) override;
  int stat(const char* path, FileStatus* st) override { return inner_.stat(path, st); }
  int ftruncate(int fd, off_t length) override;
  int lockWholeFile(int fd, short type) override;

 private:
  struct Named {
    std::string name;
    int fd;
    Handling handling;
  };
  FileSystem& inner_;
  const Named* handedOut(int fd) const;

  std::vector<Named> named_;
};

}  // namespace mcuclean
