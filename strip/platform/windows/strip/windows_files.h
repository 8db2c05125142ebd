// What the Windows file layer's sources share: descriptors that own a Win32
// handle, failures left in errno, and a handle's FileStatus.
#pragma once

#include <windows.h>

#include "strip/file_status.h"

namespace mcuclean::windows {

// Leaves kWindowsErrorBase + `code` in errno; returns -1.
int failWith(DWORD code);
int failWithLastError();
// Leaves a POSIX errno, for the cases a caller must tell apart; returns -1.
int failWithErrno(int err);

// The access that O_RDONLY, O_WRONLY or O_RDWR in `flags` asks for.
DWORD accessOfOpenMode(int flags);

// The handle a descriptor owns, or INVALID_HANDLE_VALUE.
HANDLE handleOf(int fd);
// A descriptor that owns `handle` from now on, or -1 (the handle closed).
int descriptorOf(HANDLE handle);

// Fills `st` from an open handle. A handle opened on a symbolic link or a
// junction itself (FILE_FLAG_OPEN_REPARSE_POINT) is S_IFLNK.
int statusOfHandle(HANDLE handle, FileStatus* st);

// Lets go of what flock() took through `fd`; close() calls it.
void releaseLockOf(int fd);

}  // namespace mcuclean::windows
