// The file calls the reader and writer make, behind an interface that tests can
// replace to fail an open, a read, a write or a close on demand.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace mcuclean {

// Each call behaves as the POSIX call of the same name: on failure it returns -1
// and leaves the reason in errno. Calls interrupted by a signal are retried by
// the caller, not here.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buf, size_t count);
  virtual ssize_t write(int fd, const void* buf, size_t count);
  virtual int close(int fd);
  virtual int fstat(int fd, struct stat* st);
  virtual int stat(const char* path, struct stat* st);
  virtual int ftruncate(int fd, off_t length);
  // Takes an open-file-description lock of `type` (F_RDLCK or F_WRLCK) on the
  // whole file without waiting; fails with EAGAIN when another description
  // holds a conflicting lock.
  virtual int lockWholeFile(int fd, short type);
};

// The host's real file system; the default for readers, writers and runs.
FileSystem& hostFileSystem();

// Opens `path`, retrying when a signal interrupts, and fills `st` with what it
// opened. Returns the descriptor; throws EInOutError with nothing left open.
int openAndStat(FileSystem& fs, const std::string& path, int flags, mode_t mode,
                struct stat& st);

// A file as the system knows it, whatever path led to it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace mcuclean
