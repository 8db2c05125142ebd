#include "strip/file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "strip/io_error.h"

namespace mcuclean {

int FileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileSystem::read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t FileSystem::write(int fd, const void* buf, size_t count) { return ::write(fd, buf, count); }
int FileSystem::close(int fd) { return ::close(fd); }
int FileSystem::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileSystem::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileSystem::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

int FileSystem::lockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however it grows
  return ::fcntl(fd, F_OFD_SETLK, &lock);
}

int openAndStat(FileSystem& fs, const std::string& path, int flags, mode_t mode,
                struct stat& st) {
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

FileSystem& hostFileSystem() {
  static FileSystem host;
  return host;
}

}  // namespace mcuclean
