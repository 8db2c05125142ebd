// The file calls the reader, the writer and the tree form make, behind an
// interface that tests can replace to fail any of them on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// FileStatus and the open and lock flags of this platform.
#include "strip/file_status.h"

namespace mcuclean {

// Each call behaves as the POSIX call of the same name: on failure it returns -1
// and leaves the reason in errno, which hostErrorCode() turns into this
// system's code. Calls interrupted by a signal are retried by the caller, not
// here. The build picks one implementation per platform: file_system_posix.cpp
// makes the POSIX calls; file_system_windows.cpp keeps the same promises with
// Win32's own calls (CreateFileW with share modes, UTF-8 paths as UTF-16,
// GetLastError's codes), and folder_calls_windows.cpp the calls relative to
// an open folder with NtCreateFile from the folder's handle. There a symbolic
// link or junction is S_IFLNK, its text as reparse_points.h says; the mode's
// permission bits stand for the read-only, hidden and system attributes
// (file_status.h), which fchmod sets; flock takes the folder from other runs;
// SEEK_DATA, SEEK_HOLE and copyFileRange are not answered (the caller
// copies), and symlinkat fails with EOPNOTSUPP where this user or the volume
// may not make the link.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buf, size_t count);
  virtual ssize_t write(int fd, const void* buf, size_t count);
  virtual int close(int fd);
  virtual int fstat(int fd, FileStatus* st);
  virtual int stat(const char* path, FileStatus* st);
  virtual int ftruncate(int fd, off_t length);
  // Keeps others from writing the file while it is open (F_RDLCK), or from
  // reading or writing it (F_WRLCK), without waiting; fails with EAGAIN when
  // another holds it in a conflicting way. POSIX takes an open-file-description
  // lock; on Windows the share modes given at open already hold the file so.
  virtual int lockWholeFile(int fd, short type);

  // Calls relative to an open folder, for walking and writing a tree without
  // following a name that changed between two calls.
  virtual int openat(int folder, const char* name, int flags, mode_t mode);
  virtual int fstatat(int folder, const char* name, FileStatus* st, int flags);
  virtual int mkdirat(int folder, const char* name, mode_t mode);
  virtual int symlinkat(const char* linkText, int folder, const char* name);
  virtual ssize_t readlinkat(int folder, const char* name, char* buf, size_t size);
  virtual int renameat(int fromFolder, const char* from, int toFolder, const char* to);
  virtual int unlinkat(int folder, const char* name, int flags);
  // The names in an open folder other than "." and "..", in the order the
  // system gives them; `folder` stays open and its position is not used.
  virtual int readFolder(int folder, std::vector<std::string>& names);
  virtual int fchmod(int fd, mode_t mode);
  virtual int futimens(int fd, const struct timespec times[2]);
  virtual off_t lseek(int fd, off_t offset, int whence);
  // copy_file_range(2) from and to the given offsets, which it advances.
  virtual ssize_t copyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, size_t count);
  virtual int flock(int fd, int operation);

  // At `offset`, leaving the file's position alone; a short count as read()
  // and write() give.
  virtual ssize_t pread(int fd, void* buf, size_t count, off_t offset);
  virtual ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset);
  // A new file for reading and writing in the user's temporary folder (TMPDIR
  // or /tmp; Windows' own), that no name reaches once it is open and that is
  // gone when closed. Nobody else can have opened it first: it is made
  // exclusively, unnamed where the file system allows, else under a name
  // nobody can guess that is removed at once (POSIX) or that only this
  // handle may use and that goes with it (Windows).
  virtual int openUnnamedTemporary();
};

// The host's real file system; the default for readers, writers and runs.
FileSystem& hostFileSystem();

// Opens `path`, retrying when a signal interrupts, and fills `st` with what it
// opened. Returns the descriptor; throws EInOutError with nothing left open.
int openAndStat(FileSystem& fs, const std::string& path, int flags, mode_t mode, FileStatus& st);

// A file as the system knows it, whatever path led to it.
struct FileIdentity {
  uint64_t device = 0;  // device number, or the volume's serial number
  uint64_t inode = 0;   // inode, or the file's index on its volume
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity identityOf(const FileStatus& st) { return {st.st_dev, st.st_ino}; }

}  // namespace mcuclean
