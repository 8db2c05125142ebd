/*
 * Carries out FileSystem's calls on a POSIX host, mostly by handing the arguments straight to the
 * system call of the same name, so results and errno reach the caller unchanged and an interrupted
 * call is not retried here. The whole-file lock, the temporary file and the folder listing do
 * more: they fill in a request, fall back to a second way, or keep errno intact across cleanup.
 * hostFileSystem hands out one shared instance.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "strip/file_system.h"

namespace mcuclean {

int FileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileSystem::read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t FileSystem::write(int fd, const void* buf, size_t count) { return ::write(fd, buf, count); }
int FileSystem::close(int fd) { return ::close(fd); }
int FileSystem::fstat(int fd, FileStatus* st) { return ::fstat(fd, st); }
int FileSystem::stat(const char* path, FileStatus* st) { return ::stat(path, st); }
int FileSystem::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

// The lock belongs to the open file description, not the process, so two separate opens conflict
// even within one process. F_OFD_SETLK does not wait: a conflicting lock makes the call fail at
// once. It also requires l_pid to be 0, which the empty braces ensure.
int FileSystem::lockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however it grows
  return ::fcntl(fd, F_OFD_SETLK, &lock);
}

int FileSystem::openat(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}
int FileSystem::fstatat(int folder, const char* name, FileStatus* st, int flags) {
  return ::fstatat(folder, name, st, flags);
}
int FileSystem::mkdirat(int folder, const char* name, mode_t mode) {
  return ::mkdirat(folder, name, mode);
}
int FileSystem::symlinkat(const char* linkText, int folder, const char* name) {
  return ::symlinkat(linkText, folder, name);
}
ssize_t FileSystem::readlinkat(int folder, const char* name, char* buf, size_t size) {
  return ::readlinkat(folder, name, buf, size);
}
int FileSystem::renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  return ::renameat(fromFolder, from, toFolder, to);
}
int FileSystem::unlinkat(int folder, const char* name, int flags) {
  return ::unlinkat(folder, name, flags);
}
int FileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::futimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
off_t FileSystem::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
ssize_t FileSystem::copyFileRange(int in, off_t* inOffset, int out, off_t* outOffset,
                                  size_t count) {
  return ::copy_file_range(in, inOffset, out, outOffset, count, 0);
}
int FileSystem::flock(int fd, int operation) { return ::flock(fd, operation); }

ssize_t FileSystem::pread(int fd, void* buf, size_t count, off_t offset) {
  return ::pread(fd, buf, count, offset);
}
ssize_t FileSystem::pwrite(int fd, const void* buf, size_t count, off_t offset) {
  return ::pwrite(fd, buf, count, offset);
}

int FileSystem::openUnnamedTemporary() {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
  const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only the errors that can mean O_TMPFILE is not supported lead to the named file; others, such
  // as a missing folder or no permission, go back to the caller.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without O_TMPFILE.
  std::string name = std::string(folder) + "/.mcuclean-messages-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  // Unlinked at once, so the file lives only as long as its descriptor, as with O_TMPFILE.
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// Appends to names without clearing it; after a failed read the names found so far stay in it.
int FileSystem::readFolder(int folder, std::vector<std::string>& names) {
  // A folder stream owns its descriptor; it gets a copy of its own, opened
  // anew so that the caller's descriptor keeps its position.
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return -1;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    const int err = errno;
    ::close(own);
    errno = err;
    return -1;
  }
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  // Taken before closedir, which may change errno.
  const int err = errno;
  ::closedir(dir);
  errno = err;
  return err == 0 ? 0 : -1;
}

FileSystem& hostFileSystem() {
  static FileSystem host;
  return host;
}

}  // namespace mcuclean
