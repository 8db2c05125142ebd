#include <windows.h>
// Behind windows.h, which it needs.
#include <io.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "strip/file_system.h"
#include "strip/wide_text.h"
#include "strip/windows_files.h"

// Descriptors are the C library's, each owning one Win32 handle, so that the
// core and the standard streams (descriptor 1) share one kind of number;
// every read, write and query goes to the handle itself, never through the C
// library's text mode.

namespace mcuclean {

namespace windows {

int failWith(DWORD code) {
  errno = kWindowsErrorBase + static_cast<int>(code);
  return -1;
}
int failWithLastError() { return failWith(GetLastError()); }
int failWithErrno(int err) {
  errno = err;
  return -1;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int descriptorOf(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return failWith(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

namespace {

// 100 ns ticks since 1601 as seconds and nanoseconds since 1970.
struct timespec timeOf(FILETIME time) {
  const int64_t ticks =
      static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
      116444736000000000;
  int64_t seconds = ticks / 10000000;
  int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  struct timespec stamp {};
  stamp.tv_sec = static_cast<time_t>(seconds);
  stamp.tv_nsec = static_cast<long>(rest * 100);
  return stamp;
}

unsigned modeBitsOf(DWORD attributes) {
  unsigned bits = kModeReadable;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) bits |= kModeWritable;
  if (attributes & FILE_ATTRIBUTE_HIDDEN) bits |= kModeHidden;
  if (attributes & FILE_ATTRIBUTE_SYSTEM) bits |= kModeSystem;
  return bits;
}

// A reparse point that stands for another name: a symbolic link or a
// junction. Others (a deduplicated or cloud file) are the file itself.
bool isLinkHandle(HANDLE handle, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

}  // namespace

int statusOfHandle(HANDLE handle, FileStatus* st) {
  *st = FileStatus{};
  SetLastError(NO_ERROR);
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(handle, &info)) return failWithLastError();
      const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      const unsigned type = isLinkHandle(handle, info.dwFileAttributes) ? S_IFLNK
                            : folder                                    ? S_IFDIR
                                                                        : S_IFREG;
      st->st_mode = type | modeBitsOf(info.dwFileAttributes);
      st->st_size = (int64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
      st->st_dev = info.dwVolumeSerialNumber;
      st->st_ino = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
      st->attributes = info.dwFileAttributes;
      st->st_atim = timeOf(info.ftLastAccessTime);
      st->st_mtim = timeOf(info.ftLastWriteTime);
      return 0;
    }
    case FILE_TYPE_CHAR:
      st->st_mode = S_IFCHR;
      return 0;
    case FILE_TYPE_PIPE:
      st->st_mode = S_IFIFO;
      return 0;
    default:
      // FILE_TYPE_UNKNOWN: a failure when GetLastError says so, else a kind
      // the reader and the writer refuse.
      return GetLastError() == NO_ERROR ? 0 : failWithLastError();
  }
}

DWORD accessOfOpenMode(int flags) {
  switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
      return GENERIC_WRITE;
    case O_RDWR:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

DWORD dispositionOf(int flags, const Dispositions& words) {
  const bool create = flags & O_CREAT;
  const bool truncate = flags & O_TRUNC;
  if (create && (flags & O_EXCL)) return words.createNew;
  if (create) return truncate ? words.createOrEmpty : words.createOrOpen;
  return truncate ? words.empty : words.open;
}

}  // namespace windows

namespace {

using windows::failWith;
using windows::failWithLastError;
using windows::handleOf;
using windows::statusOfHandle;

constexpr DWORD kLargestTransfer = 1u << 30;

std::optional<std::wstring> widePathOf(const char* path) { return wideOf(path); }

// A positioned read or write on a synchronous handle moves its file pointer
// too: it is put back where it was, as pread and pwrite leave it.
class PositionKept {
 public:
  explicit PositionKept(HANDLE handle)
      : handle_(handle), known_(SetFilePointerEx(handle, LARGE_INTEGER{}, &at_, FILE_CURRENT)) {}
  ~PositionKept() {
    if (known_) SetFilePointerEx(handle_, at_, nullptr, FILE_BEGIN);
  }
  PositionKept(const PositionKept&) = delete;
  PositionKept& operator=(const PositionKept&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER at_{};
  bool known_;
};

// Where a positioned read or write starts.
OVERLAPPED overlappedAt(off_t offset) {
  OVERLAPPED at{};
  const uint64_t from = static_cast<uint64_t>(offset);
  at.Offset = static_cast<DWORD>(from);
  at.OffsetHigh = static_cast<DWORD>(from >> 32);
  return at;
}

// The handle, the count and the place of one ReadFile or WriteFile on a
// descriptor: at most kLargestTransfer bytes; with an offset, from there,
// the handle's file pointer put back afterwards as pread and pwrite leave it;
// without one, from the file pointer.
class OneTransfer {
 public:
  OneTransfer(int fd, size_t bytes, const off_t* offset)
      : handle(handleOf(fd)),
        count(bytes < kLargestTransfer ? static_cast<DWORD>(bytes) : kLargestTransfer) {
    if (!offset || handle == INVALID_HANDLE_VALUE) return;
    kept_.emplace(handle);
    overlapped_ = overlappedAt(*offset);
  }

  OVERLAPPED* at() { return kept_ ? &overlapped_ : nullptr; }

  const HANDLE handle;
  const DWORD count;

 private:
  std::optional<PositionKept> kept_;
  OVERLAPPED overlapped_{};
};

ssize_t readOnce(int fd, void* buf, size_t count, const off_t* offset) {
  OneTransfer transfer(fd, count, offset);
  if (transfer.handle == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  DWORD got = 0;
  if (ReadFile(transfer.handle, buf, transfer.count, &got, transfer.at())) return got;
  const DWORD code = GetLastError();
  if (code == ERROR_HANDLE_EOF) return 0;
  // Read from where it stands, the handle may be a pipe, whose writing end
  // gone is the input's end.
  if (code == ERROR_BROKEN_PIPE && !offset) return 0;
  return failWith(code);
}

ssize_t writeOnce(int fd, const void* buf, size_t count, const off_t* offset) {
  OneTransfer transfer(fd, count, offset);
  if (transfer.handle == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  DWORD done = 0;
  if (!WriteFile(transfer.handle, buf, transfer.count, &done, transfer.at()))
    return failWithLastError();
  return done;
}

}  // namespace

int FileSystem::open(const char* path, int flags, mode_t) {
  const std::optional<std::wstring> wide = widePathOf(path);
  if (!wide) return failWith(ERROR_INVALID_NAME);
  const DWORD access = windows::accessOfOpenMode(flags);
  const HANDLE handle = CreateFileW(wide->c_str(), access, windows::kFileShareMode, nullptr,
                                    windows::dispositionOf(flags, windows::kCreateFileDispositions),
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
  // Creating a file anew refuses an existing hidden or system file; opening
  // one to empty it refuses it the same way.
  if (access & GENERIC_WRITE) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
      CloseHandle(handle);
      return failWith(ERROR_ACCESS_DENIED);
    }
  }
  return windows::descriptorOf(handle);
}

ssize_t FileSystem::read(int fd, void* buf, size_t count) {
  return readOnce(fd, buf, count, nullptr);
}

ssize_t FileSystem::write(int fd, const void* buf, size_t count) {
  return writeOnce(fd, buf, count, nullptr);
}

int FileSystem::close(int fd) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  windows::releaseLockOf(fd);
  // _close closes the handle too; asked first, so that its code is Win32's.
  SetLastError(NO_ERROR);
  if (_close(fd) != 0)
    return failWith(GetLastError() != NO_ERROR ? GetLastError() : ERROR_INVALID_HANDLE);
  return 0;
}

int FileSystem::fstat(int fd, FileStatus* st) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  return statusOfHandle(handle, st);
}

int FileSystem::stat(const char* path, FileStatus* st) {
  const std::optional<std::wstring> wide = widePathOf(path);
  if (!wide) return failWith(ERROR_INVALID_NAME);
  // Only attributes are asked for, which any share mode allows; a folder opens
  // only with backup semantics.
  const HANDLE handle = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
  const int result = statusOfHandle(handle, st);
  const DWORD code = GetLastError();
  CloseHandle(handle);
  if (result != 0) return failWith(code);
  return 0;
}

int FileSystem::ftruncate(int fd, off_t length) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  LARGE_INTEGER here{};
  LARGE_INTEGER to{};
  to.QuadPart = length;
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) ||
      !SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle) ||
      !SetFilePointerEx(handle, here, nullptr, FILE_BEGIN))
    return failWithLastError();
  return 0;
}

int FileSystem::lockWholeFile(int, short) { return 0; }

off_t FileSystem::lseek(int fd, off_t offset, int whence) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
  if (whence == SEEK_DATA || whence == SEEK_HOLE) return windows::failWithErrno(EINVAL);
  LARGE_INTEGER by{};
  by.QuadPart = offset;
  LARGE_INTEGER at{};
  const DWORD method = whence == SEEK_CUR   ? FILE_CURRENT
                       : whence == SEEK_END ? FILE_END
                                            : FILE_BEGIN;
  if (!SetFilePointerEx(handle, by, &at, method)) return failWithLastError();
  return static_cast<off_t>(at.QuadPart);
}

ssize_t FileSystem::pread(int fd, void* buf, size_t count, off_t offset) {
  return readOnce(fd, buf, count, &offset);
}

ssize_t FileSystem::pwrite(int fd, const void* buf, size_t count, off_t offset) {
  return writeOnce(fd, buf, count, &offset);
}

int FileSystem::openUnnamedTemporary() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0) return failWithLastError();
  if (length > MAX_PATH) return failWith(ERROR_BUFFER_OVERFLOW);
  // Shared with nobody and deleted on close: a file planted under the name
  // first only makes the next name be tried.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = std::wstring(folder, length) + L".mcuclean-messages-" +
                              std::to_wstring(random()) + L"-" + std::to_wstring(random());
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      return failWith(code);
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      return failWith(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
  }
  return failWith(ERROR_FILE_EXISTS);
}

FileSystem& hostFileSystem() {
  static FileSystem host;
  return host;
}

}  // namespace mcuclean
