// What FileSystem::fstat reports on Windows, filled from
// GetFileInformationByHandle: the members the core reads, under the names the
// POSIX struct gives them, wide enough for what Windows reports.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

// Flags that only have a meaning on POSIX hosts; the Windows file layer needs
// none of them (handles are never inherited, no file becomes a terminal).
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
// The lock kinds FileSystem::lockWholeFile takes.
#ifndef F_RDLCK
#define F_RDLCK 1
#define F_WRLCK 2
#endif

namespace mcuclean {

struct FileStatus {
  unsigned st_mode = 0;     // S_IFREG, S_IFDIR, S_IFCHR or S_IFIFO
  int64_t st_size = 0;      // bytes, for a disk file
  uint64_t st_dev = 0;      // the volume's serial number
  uint64_t st_ino = 0;      // the file's index on its volume
  uint32_t attributes = 0;  // FILE_ATTRIBUTE_*
};

// A failed call of the Windows file layer leaves this plus GetLastError()'s
// code in errno, so that no Windows code reads as EINTR or EAGAIN.
inline constexpr int kWindowsErrorBase = 0x10000;

}  // namespace mcuclean
