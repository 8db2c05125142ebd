// What FileSystem::fstat reports on Windows, filled from
// GetFileInformationByHandle: the members the core reads, under the names the
// POSIX struct gives them, wide enough for what Windows reports.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>

// Flags that only have a meaning on POSIX hosts; the Windows file layer needs
// none of them (handles are never inherited, no file becomes a terminal, no
// open waits for a writer).
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
// What the calls relative to an open folder take, with the POSIX meanings:
// open only a folder; never go through a symbolic link or junction (the
// reparse point itself is looked at, and opening one fails with ELOOP).
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x200000
#define O_NOFOLLOW 0x400000
#endif
#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define AT_REMOVEDIR 0x200
#endif
// The lock kinds FileSystem::lockWholeFile takes, and what flock takes.
#ifndef F_RDLCK
#define F_RDLCK 1
#define F_WRLCK 2
#endif
#ifndef LOCK_EX
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#endif
// lseek's questions about holes, which the Windows layer does not answer: a
// sparse file is copied as data.
#ifndef SEEK_DATA
#define SEEK_DATA 3
#define SEEK_HOLE 4
#endif
// A symbolic link or junction (a name-surrogate reparse point), and kinds
// Windows has no files of.
#ifndef S_IFLNK
#define S_IFLNK 0xA000
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0xC000
#define S_ISSOCK(m) (((m)&S_IFMT) == S_IFSOCK)
#endif

namespace mcuclean {

// A file's attributes as the permission bits of st_mode, so that a tree
// copy carries them as it carries POSIX modes (fchmod sets them back): every
// file is readable; S_IWUSR stands for "not read-only"; the two bits below
// for the hidden and system attributes. No other bit is ever set.
inline constexpr unsigned kModeReadable = 0400;
inline constexpr unsigned kModeWritable = 0200;
inline constexpr unsigned kModeHidden = 0010;
inline constexpr unsigned kModeSystem = 0001;

struct FileStatus {
  unsigned st_mode = 0;        // S_IFREG, S_IFDIR, S_IFLNK, S_IFCHR or S_IFIFO, and the bits above
  int64_t st_size = 0;         // bytes, for a disk file
  uint64_t st_dev = 0;         // the volume's serial number
  uint64_t st_ino = 0;         // the file's index on its volume
  uint32_t attributes = 0;     // FILE_ATTRIBUTE_*
  unsigned st_uid = 0;         // always 0: Windows' owners are security identifiers
  struct timespec st_atim {};  // last access, since 1970 as on POSIX
  struct timespec st_mtim {};  // last write
};

// A failed call of the Windows file layer leaves this plus GetLastError()'s
// code in errno, so that no Windows code reads as EINTR or EAGAIN. The calls
// relative to an open folder leave the POSIX errno instead where the caller
// must tell the case apart (ENOENT, EEXIST, ENOTDIR, ELOOP, EWOULDBLOCK,
// EOPNOTSUPP), as FileSystem's comments say.
inline constexpr int kWindowsErrorBase = 0x10000;

}  // namespace mcuclean
