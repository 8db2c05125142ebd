// Opening a name relative to an open folder, as the NT layer under Win32
// does (NtCreateFile with a root directory handle): no path is looked up
// again, so no folder on the way can be swapped between two calls.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <string_view>

namespace mcuclean::windows {

// What one NtCreateFile asks for. Every handle is synchronous.
struct NtOpen {
  ACCESS_MASK access = 0;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ULONG disposition = FILE_OPEN;
  ULONG options = 0;  // FILE_DIRECTORY_FILE, FILE_OPEN_REPARSE_POINT, ...
};

// Opens `name` (one name, no separator; empty for `folder` itself) in the
// folder `folder`; on failure returns the status and leaves `*handle` alone.
NTSTATUS openRelative(HANDLE folder, std::wstring_view name, const NtOpen& open, HANDLE* handle);

// The Win32 code of an NT status.
DWORD codeOfStatus(NTSTATUS status);

// Leaves in errno what a failed call relative to a folder reports for the
// Win32 `code`: the POSIX errno for a missing name (ENOENT), a taken one
// (EEXIST), a file where a folder was asked for (ENOTDIR) and a folder not
// empty (ENOTEMPTY), else kWindowsErrorBase + code. Returns -1.
int failRelative(DWORD code);
inline int failRelativeStatus(NTSTATUS status) { return failRelative(codeOfStatus(status)); }

}  // namespace mcuclean::windows
