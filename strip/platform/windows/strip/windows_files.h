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

// Others may read a file while it is open here, and nothing else: a source
// cannot be written meanwhile, and a file open for writing anywhere cannot
// be opened here at all (ERROR_SHARING_VIOLATION, 32).
inline constexpr DWORD kFileShareMode = FILE_SHARE_READ;

// What O_CREAT, O_EXCL and O_TRUNC ask of an open, each in the words of the
// call that opens (CreateFileW's or NtCreateFile's).
struct Dispositions {
  DWORD createNew;      // O_CREAT and O_EXCL, with or without O_TRUNC
  DWORD createOrEmpty;  // O_CREAT and O_TRUNC
  DWORD createOrOpen;   // O_CREAT alone
  DWORD empty;          // O_TRUNC alone
  DWORD open;           // none of them
};
DWORD dispositionOf(int flags, const Dispositions& words);
inline constexpr Dispositions kCreateFileDispositions{CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS,
                                                      TRUNCATE_EXISTING, OPEN_EXISTING};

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
