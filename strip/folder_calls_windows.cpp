#include <windows.h>
// Behind windows.h, which they need.
#include <io.h>
#include <winternl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "strip/file_system.h"
#include "strip/nt_files.h"
#include "strip/reparse_points.h"
#include "strip/wide_text.h"
#include "strip/windows_files.h"

// FileSystem's calls relative to an open folder, in Windows' terms: each
// name is opened with NtCreateFile from its folder's handle, never by a path
// looked up again; a symbolic link or junction is opened as itself
// (FILE_OPEN_REPARSE_POINT) and never followed where O_NOFOLLOW or
// AT_SYMLINK_NOFOLLOW asks; O_CREAT | O_EXCL is FILE_CREATE, which never
// opens what is there. Folders are opened sharing everything, so that the
// run's own handles never stand in each other's way.

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK,
                                               PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                               PUNICODE_STRING, BOOLEAN);

namespace mcuclean {

namespace windows {

NTSTATUS openRelative(HANDLE folder, std::wstring_view name, const NtOpen& open, HANDLE* handle) {
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE opened = nullptr;
  const NTSTATUS status = NtCreateFile(&opened, open.access | SYNCHRONIZE, &attributes, &io,
                                       nullptr, FILE_ATTRIBUTE_NORMAL, open.share, open.disposition,
                                       open.options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(status)) *handle = opened;
  return status;
}

DWORD codeOfStatus(NTSTATUS status) { return RtlNtStatusToDosError(status); }

int failRelative(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return failWithErrno(ENOENT);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return failWithErrno(EEXIST);
    case ERROR_DIRECTORY:
      return failWithErrno(ENOTDIR);
    case ERROR_DIR_NOT_EMPTY:
      return failWithErrno(ENOTEMPTY);
    default:
      return failWith(code);
  }
}

namespace {

// Targets locked by flock(), by descriptor: each holds a second handle
// that takes DELETE access and shares everything but delete, so that a
// second such handle, another run's, is refused.
std::mutex locksMutex;
std::map<int, HANDLE>& locks() {
  static std::map<int, HANDLE> held;
  return held;
}

}  // namespace

void releaseLockOf(int fd) {
  std::lock_guard guard(locksMutex);
  const auto it = locks().find(fd);
  if (it == locks().end()) return;
  CloseHandle(it->second);
  locks().erase(it);
}

}  // namespace windows

namespace {

using windows::accessOfOpenMode;
using windows::codeOfStatus;
using windows::failRelative;
using windows::failRelativeStatus;
using windows::failWith;
using windows::failWithErrno;
using windows::handleOf;
using windows::NtOpen;
using windows::openRelative;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kStatusCannotDelete = static_cast<NTSTATUS>(0xC0000121);

// One name of a folder, as the calls below take it: "." is the folder
// itself; a separator would reach past the folder and is refused.
std::optional<std::wstring> nameOf(const char* name) {
  if (std::strcmp(name, ".") == 0) return std::wstring();
  if (*name == '\0' || std::strpbrk(name, "\\/") != nullptr) return std::nullopt;
  return wideOf(name);
}

bool isDotDot(const char* name) { return std::strcmp(name, "..") == 0; }

DWORD accessOf(int flags) {
  if (flags & O_DIRECTORY) return FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
  return accessOfOpenMode(flags);
}

constexpr windows::Dispositions kNtDispositions{FILE_CREATE, FILE_OVERWRITE_IF, FILE_OPEN_IF,
                                                FILE_OVERWRITE, FILE_OPEN};

// Folders share everything; a file is shared as every file open here is.
DWORD shareOf(int flags) { return (flags & O_DIRECTORY) ? kShareAll : windows::kFileShareMode; }

NtOpen ntOpenOf(int flags) {
  NtOpen open;
  open.access = accessOf(flags);
  open.share = shareOf(flags);
  open.disposition = windows::dispositionOf(flags, kNtDispositions);
  if (flags & O_DIRECTORY) open.options |= FILE_DIRECTORY_FILE;
  if (flags & O_NOFOLLOW) open.options |= FILE_OPEN_REPARSE_POINT;
  return open;
}

bool isLink(HANDLE handle) {
  FileStatus st;
  return windows::statusOfHandle(handle, &st) == 0 && S_ISLNK(st.st_mode);
}

// The length of the volume's root at the start of a final path:
// "\\?\C:\" or "\\?\UNC\server\share\".
size_t rootLengthOf(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    size_t slash = path.find(L'\\', 8);
    if (slash != std::wstring::npos) slash = path.find(L'\\', slash + 1);
    return slash == std::wstring::npos ? path.size() : slash + 1;
  }
  if (path.compare(0, 4, L"\\\\?\\") == 0 && path.size() >= 6 && path[5] == L':') {
    return path.size() < 7 ? path.size() : 7;
  }
  return 0;
}

// The folder holding the open folder `folder`, by its path: NT opens no
// ".." relative to a handle. The volume's root is its own parent. The caller
// checks what it gets against what it expects.
HANDLE openParentOf(HANDLE folder, DWORD access, DWORD flags) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= path.size()) return INVALID_HANDLE_VALUE;
  path.resize(length);
  const size_t root = rootLengthOf(path);
  while (path.size() > root && path.back() == L'\\') path.pop_back();
  if (path.size() > root) {
    const size_t slash = path.rfind(L'\\');
    path.resize(slash == std::wstring::npos || slash + 1 < root ? root : slash + 1);
  }
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// Opens `path` from the working folder, as openat(AT_FDCWD) does.
HANDLE openByPath(const char* path, int flags, DWORD& code) {
  const std::optional<std::wstring> wide = wideOf(path);
  if (!wide || wide->empty()) {
    code = ERROR_INVALID_NAME;
    return INVALID_HANDLE_VALUE;
  }
  DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS;
  if (flags & O_NOFOLLOW) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle = CreateFileW(wide->c_str(), accessOf(flags), shareOf(flags), nullptr,
                                    windows::dispositionOf(flags, windows::kCreateFileDispositions),
                                    attributes, nullptr);
  code = handle == INVALID_HANDLE_VALUE ? GetLastError() : NO_ERROR;
  return handle;
}

// Opens `name` in `folder` (or by path from the working folder) with the
// open's flags; the raw handle, or INVALID_HANDLE_VALUE with errno set.
HANDLE openAt(int folder, const char* name, int flags) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (folder == AT_FDCWD) {
    DWORD code = NO_ERROR;
    handle = openByPath(name, flags, code);
    if (handle == INVALID_HANDLE_VALUE) {
      failRelative(code);
      return handle;
    }
  } else {
    const HANDLE parent = handleOf(folder);
    if (parent == INVALID_HANDLE_VALUE) {
      failWith(ERROR_INVALID_HANDLE);
      return parent;
    }
    if (isDotDot(name)) {
      handle = openParentOf(parent, accessOf(flags | O_DIRECTORY),
                            (flags & O_NOFOLLOW) ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
      if (handle == INVALID_HANDLE_VALUE) failRelative(GetLastError());
      return handle;
    }
    const std::optional<std::wstring> wide = nameOf(name);
    if (!wide) {
      failWith(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
    const NTSTATUS status = openRelative(parent, *wide, ntOpenOf(flags), &handle);
    if (!NT_SUCCESS(status)) {
      failRelativeStatus(status);
      return INVALID_HANDLE_VALUE;
    }
  }
  if ((flags & O_NOFOLLOW) && isLink(handle)) {
    CloseHandle(handle);
    failWithErrno(ELOOP);
    return INVALID_HANDLE_VALUE;
  }
  if (flags & O_DIRECTORY) {
    FileStatus st;
    if (windows::statusOfHandle(handle, &st) != 0 || !S_ISDIR(st.st_mode)) {
      CloseHandle(handle);
      failWithErrno(ENOTDIR);
      return INVALID_HANDLE_VALUE;
    }
  }
  return handle;
}

// A second handle on the open `fd`'s file, with `access`, for what its own
// handle was not opened to do (write its attributes, lock it).
int reopen(int fd, ACCESS_MASK access, ULONG share, HANDLE* handle) {
  const HANDLE own = handleOf(fd);
  if (own == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  NtOpen open;
  open.access = access;
  open.share = share;
  open.options = FILE_OPEN_REPARSE_POINT;
  const NTSTATUS status = openRelative(own, L"", open, handle);
  if (!NT_SUCCESS(status)) return failRelativeStatus(status);
  return 0;
}

// Sets what `info` holds on the open `fd`'s file (a time or the attributes
// left 0 stay as they are).
int setBasicInformation(int fd, FILE_BASIC_INFO info) {
  HANDLE handle = nullptr;
  if (reopen(fd, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, &handle) != 0) return -1;
  const bool done = SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info);
  const DWORD code = GetLastError();
  CloseHandle(handle);
  return done ? 0 : failWith(code);
}

LARGE_INTEGER fileTimeOf(const struct timespec& time) {
  LARGE_INTEGER ticks{};
  ticks.QuadPart =
      static_cast<int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100 + 116444736000000000;
  return ticks;
}

// The handle of `name` in `folder` for the call's `access`, without
// following a link; or INVALID_HANDLE_VALUE with errno set.
HANDLE openEntry(int folder, const char* name, ACCESS_MASK access, ULONG options) {
  const HANDLE parent = handleOf(folder);
  if (parent == INVALID_HANDLE_VALUE) {
    failWith(ERROR_INVALID_HANDLE);
    return parent;
  }
  const std::optional<std::wstring> wide = nameOf(name);
  if (!wide || wide->empty()) {
    failWith(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  NtOpen open;
  open.access = access;
  open.options = options | FILE_OPEN_REPARSE_POINT;
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS status = openRelative(parent, *wide, open, &handle);
  if (!NT_SUCCESS(status)) {
    failRelativeStatus(status);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

struct RenameBuffer {
  explicit RenameBuffer(HANDLE toFolder, const std::wstring& to)
      : bytes(offsetof(FILE_RENAME_INFORMATION, FileName) + to.size() * sizeof(wchar_t)) {
    auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(bytes.data());
    info->ReplaceIfExists = TRUE;  // as rename() replaces
    info->RootDirectory = toFolder;
    info->FileNameLength = static_cast<ULONG>(to.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, to.data(), to.size() * sizeof(wchar_t));
  }
  std::vector<unsigned char> bytes;
};

int setDisposition(HANDLE handle) {
  FILE_DISPOSITION_INFORMATION info{};
  info.DoDeleteFile = TRUE;
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      NtSetInformationFile(handle, &io, &info, sizeof info, FileDispositionInformation);
  return NT_SUCCESS(status) ? 0 : static_cast<int>(status);
}

}  // namespace

int FileSystem::openat(int folder, const char* name, int flags, mode_t) {
  const HANDLE handle = openAt(folder, name, flags);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  return windows::descriptorOf(handle);
}

int FileSystem::fstatat(int folder, const char* name, FileStatus* st, int flags) {
  const int noFollow = (flags & AT_SYMLINK_NOFOLLOW) ? O_NOFOLLOW : 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (folder != AT_FDCWD && !isDotDot(name)) {
    // Only attributes are read: no share mode stands in the way.
    const HANDLE parent = handleOf(folder);
    const std::optional<std::wstring> wide = nameOf(name);
    if (parent == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
    if (!wide) return failWith(ERROR_INVALID_NAME);
    NtOpen open;
    open.access = FILE_READ_ATTRIBUTES;
    if (noFollow) open.options = FILE_OPEN_REPARSE_POINT;
    const NTSTATUS status = openRelative(parent, *wide, open, &handle);
    if (!NT_SUCCESS(status)) return failRelativeStatus(status);
  } else {
    const DWORD flag = noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    if (folder == AT_FDCWD) {
      const std::optional<std::wstring> wide = wideOf(name);
      if (!wide || wide->empty()) return failWith(ERROR_INVALID_NAME);
      handle = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | flag, nullptr);
    } else {
      handle = openParentOf(handleOf(folder), FILE_READ_ATTRIBUTES, flag);
    }
    if (handle == INVALID_HANDLE_VALUE) return failRelative(GetLastError());
  }
  const int result = windows::statusOfHandle(handle, st);
  const int err = errno;
  CloseHandle(handle);
  errno = err;
  return result;
}

int FileSystem::mkdirat(int folder, const char* name, mode_t) {
  if (folder == AT_FDCWD) {
    const std::optional<std::wstring> wide = wideOf(name);
    if (!wide) return failWith(ERROR_INVALID_NAME);
    return CreateDirectoryW(wide->c_str(), nullptr) ? 0 : failRelative(GetLastError());
  }
  const HANDLE parent = handleOf(folder);
  const std::optional<std::wstring> wide = nameOf(name);
  if (parent == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  if (!wide || wide->empty()) return failWith(ERROR_INVALID_NAME);
  NtOpen open;
  open.access = FILE_LIST_DIRECTORY;
  open.disposition = FILE_CREATE;
  open.options = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
  HANDLE made = nullptr;
  const NTSTATUS status = openRelative(parent, *wide, open, &made);
  if (!NT_SUCCESS(status)) return failRelativeStatus(status);
  CloseHandle(made);
  return 0;
}

int FileSystem::symlinkat(const char* linkText, int folder, const char* name) {
  const HANDLE parent = handleOf(folder);
  const std::optional<std::wstring> wide = nameOf(name);
  if (parent == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  if (!wide || wide->empty()) return failWith(ERROR_INVALID_NAME);
  if (windows::makeLink(parent, *wide, linkText)) return 0;
  const DWORD code = GetLastError();
  // Links this user or this volume may not make: said as such, so that the
  // run skips them with a warning.
  if (code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_NOT_SUPPORTED ||
      code == ERROR_INVALID_FUNCTION) {
    return failWithErrno(EOPNOTSUPP);
  }
  return failRelative(code);
}

ssize_t FileSystem::readlinkat(int folder, const char* name, char* buf, size_t size) {
  const HANDLE link = openEntry(folder, name, FILE_READ_ATTRIBUTES, 0);
  if (link == INVALID_HANDLE_VALUE) return -1;
  const std::optional<std::string> text = windows::linkTextOf(link);
  const DWORD code = GetLastError();
  CloseHandle(link);
  if (!text) return code == ERROR_NOT_A_REPARSE_POINT ? failWithErrno(EINVAL) : failWith(code);
  const size_t put = text->size() < size ? text->size() : size;
  std::memcpy(buf, text->data(), put);
  return static_cast<ssize_t>(put);
}

int FileSystem::renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  const HANDLE target = handleOf(toFolder);
  const std::optional<std::wstring> toName = nameOf(to);
  if (target == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  if (!toName || toName->empty()) return failWith(ERROR_INVALID_NAME);
  const HANDLE moved = openEntry(fromFolder, from, DELETE, 0);
  if (moved == INVALID_HANDLE_VALUE) return -1;
  RenameBuffer rename(target, *toName);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      NtSetInformationFile(moved, &io, rename.bytes.data(), static_cast<ULONG>(rename.bytes.size()),
                           FileRenameInformation);
  CloseHandle(moved);
  return NT_SUCCESS(status) ? 0 : failRelativeStatus(status);
}

int FileSystem::unlinkat(int folder, const char* name, int flags) {
  const ULONG kind = (flags & AT_REMOVEDIR) ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE;
  const HANDLE doomed =
      openEntry(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kind);
  if (doomed == INVALID_HANDLE_VALUE) return -1;
  NTSTATUS status = setDisposition(doomed);
  if (status == kStatusCannotDelete) {
    // A read-only file goes as unlink() takes it, whatever its bits.
    FILE_BASIC_INFO info{};
    info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(doomed, FileBasicInfo, &info, sizeof info)) {
      status = setDisposition(doomed);
    }
  }
  CloseHandle(doomed);
  return status == 0 ? 0 : failRelativeStatus(status);
}

int FileSystem::readFolder(int folder, std::vector<std::string>& names) {
  // A handle of its own, whose listing starts afresh and leaves the
  // caller's alone.
  HANDLE listed = nullptr;
  if (reopen(folder, FILE_LIST_DIRECTORY, kShareAll, &listed) != 0) return -1;
  std::vector<unsigned char> buffer(64 * 1024);
  bool first = true;
  for (;;) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtQueryDirectoryFile(
        listed, nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
        static_cast<FILE_INFORMATION_CLASS>(12) /* FileNamesInformation */, FALSE, nullptr,
        first ? TRUE : FALSE);
    first = false;
    if (status == kStatusNoMoreFiles) break;
    if (!NT_SUCCESS(status)) {
      CloseHandle(listed);
      return failWith(codeOfStatus(status));
    }
    for (size_t at = 0;;) {
      const auto* item = reinterpret_cast<const FILE_NAMES_INFORMATION*>(buffer.data() + at);
      const std::wstring_view name(item->FileName, item->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(utf8Of(name));
      if (item->NextEntryOffset == 0) break;
      at += item->NextEntryOffset;
    }
  }
  CloseHandle(listed);
  return 0;
}

int FileSystem::fchmod(int fd, mode_t mode) {
  FileStatus st;
  if (windows::statusOfHandle(handleOf(fd), &st) != 0) return -1;
  DWORD attributes = st.attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NORMAL);
  if (!(mode & kModeWritable)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (mode & kModeHidden) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (mode & kModeSystem) attributes |= FILE_ATTRIBUTE_SYSTEM;
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return setBasicInformation(fd, info);
}

int FileSystem::futimens(int fd, const struct timespec times[2]) {
  FILE_BASIC_INFO info{};
  info.LastAccessTime = fileTimeOf(times[0]);
  info.LastWriteTime = fileTimeOf(times[1]);
  return setBasicInformation(fd, info);
}

// The kernel copies nothing here: the caller reads and writes.
ssize_t FileSystem::copyFileRange(int, off_t*, int, off_t*, size_t) {
  return failWithErrno(ENOSYS);
}

int FileSystem::flock(int fd, int operation) {
  if (operation & LOCK_UN) {
    windows::releaseLockOf(fd);
    return 0;
  }
  HANDLE lock = nullptr;
  if (reopen(fd, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, &lock) != 0) {
    return errno == kWindowsErrorBase + ERROR_SHARING_VIOLATION ? failWithErrno(EWOULDBLOCK) : -1;
  }
  std::lock_guard guard(windows::locksMutex);
  HANDLE& held = windows::locks()[fd];
  if (held != nullptr) CloseHandle(held);
  held = lock;
  return 0;
}

}  // namespace mcuclean
