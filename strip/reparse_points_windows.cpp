#include <windows.h>
// Behind windows.h, which they need.
#include <winioctl.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "strip/nt_files.h"
#include "strip/reparse_points.h"
#include "strip/wide_text.h"

namespace mcuclean::windows {

namespace {

// The reparse data of a symbolic link and of a junction (mount point), as
// FSCTL_GET_REPARSE_POINT gives it and FSCTL_SET_REPARSE_POINT takes it.
struct ReparseHeader {
  ULONG tag;
  USHORT dataLength;  // the bytes after this header
  USHORT reserved;
};
struct NamePair {
  USHORT substituteOffset;  // bytes into the path buffer
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};
constexpr ULONG kSymlinkRelative = 1;  // SYMLINK_FLAG_RELATIVE

constexpr std::wstring_view kNtPrefix = L"\\??\\";
constexpr std::wstring_view kNtUncPrefix = L"\\??\\UNC\\";

// The separator is required: "C:x" depends on the drive's current folder and does not count.
bool isDrivePath(std::wstring_view path) {
  return path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}
bool isUncPath(std::wstring_view path) { return path.substr(0, 2) == L"\\\\"; }

// "\??\C:\x" as "C:\x", "\??\UNC\server\x" as "\\server\x".
std::wstring shownOfNtName(std::wstring_view name) {
  // The longer prefix is tested first, because a UNC name begins with the shorter one too. A name
  // with neither, such as a relative target, comes back unchanged.
  if (name.substr(0, kNtUncPrefix.size()) == kNtUncPrefix) {
    return L"\\\\" + std::wstring(name.substr(kNtUncPrefix.size()));
  }
  if (name.substr(0, kNtPrefix.size()) == kNtPrefix) return std::wstring(name.substr(4));
  return std::wstring(name);
}

std::wstring ntNameOf(std::wstring_view path) {
  if (isUncPath(path)) return std::wstring(kNtUncPrefix) + std::wstring(path.substr(2));
  return std::wstring(kNtPrefix) + std::wstring(path);
}

// A view into `buffer`, valid while that lives; offset and length are in bytes. A name that would
// run past `size` gives an empty view.
std::wstring_view nameAt(const unsigned char* buffer, size_t size, USHORT offset, USHORT length) {
  if (size_t{offset} + length > size) return {};
  return {reinterpret_cast<const wchar_t*>(buffer + offset), length / sizeof(wchar_t)};
}

// Builds the reparse data for `tag` with its two names.
std::vector<unsigned char> reparseDataOf(ULONG tag, std::wstring_view substitute,
                                         std::wstring_view print, bool relative) {
  const bool symlink = tag == IO_REPARSE_TAG_SYMLINK;
  const size_t head = sizeof(ReparseHeader) + sizeof(NamePair) + (symlink ? sizeof(ULONG) : 0);
  // A junction's names each end in a NUL; a symbolic link's need not.
  const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
  const size_t printBytes = print.size() * sizeof(wchar_t);
  const size_t gap = symlink ? 0 : sizeof(wchar_t);
  std::vector<unsigned char> data(head + substituteBytes + gap + printBytes + gap, 0);
  ReparseHeader header{tag, static_cast<USHORT>(data.size() - sizeof(ReparseHeader)), 0};
  NamePair names{0, static_cast<USHORT>(substituteBytes),
                 static_cast<USHORT>(substituteBytes + gap), static_cast<USHORT>(printBytes)};
  std::memcpy(data.data(), &header, sizeof header);
  std::memcpy(data.data() + sizeof header, &names, sizeof names);
  if (symlink) {
    const ULONG flags = relative ? kSymlinkRelative : 0;
    std::memcpy(data.data() + sizeof header + sizeof names, &flags, sizeof flags);
  }
  std::memcpy(data.data() + head, substitute.data(), substituteBytes);
  std::memcpy(data.data() + head + substituteBytes + gap, print.data(), printBytes);
  return data;
}

}  // namespace

// The text is in the form makeLink takes. Gives nullopt with the last error set when the handle
// has no reparse data or the tag is of another kind.
std::optional<std::string> linkTextOf(HANDLE link) {
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    return std::nullopt;
  }
  ReparseHeader header{};
  NamePair names{};
  if (got < sizeof header + sizeof names) {
    SetLastError(ERROR_NOT_A_REPARSE_POINT);
    return std::nullopt;
  }
  std::memcpy(&header, buffer.data(), sizeof header);
  std::memcpy(&names, buffer.data() + sizeof header, sizeof names);
  const size_t head =
      sizeof header + sizeof names + (header.tag == IO_REPARSE_TAG_SYMLINK ? sizeof(ULONG) : 0);
  if (header.tag != IO_REPARSE_TAG_SYMLINK && header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    SetLastError(ERROR_NOT_A_REPARSE_POINT);
    return std::nullopt;
  }
  const std::wstring_view substitute =
      nameAt(buffer.data() + head, got - head, names.substituteOffset, names.substituteLength);
  if (header.tag == IO_REPARSE_TAG_MOUNT_POINT) return utf8Of(substitute);
  std::wstring text = shownOfNtName(substitute);
  // The data does not say whether a symbolic link stands for a folder, but the link's own
  // attributes do. If they cannot be read, the text stays without the mark.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(link, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (text.empty() || text.back() != L'\\')) {
    text += L'\\';
  }
  return utf8Of(text);
}

bool makeLink(HANDLE folder, std::wstring_view name, const std::string& text) {
  const std::optional<std::wstring> wide = wideOf(text);
  if (!wide || wide->empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const bool junction = wide->compare(0, kNtPrefix.size(), kNtPrefix) == 0;
  const bool toFolder = junction || wide->back() == L'\\';
  std::wstring target = *wide;
  // The backslash was a mark, not part of the target; a lone "\" stays, as nothing would be left.
  if (!junction && target.size() > 1 && target.back() == L'\\') target.pop_back();
  std::vector<unsigned char> data;
  if (junction) {
    data = reparseDataOf(IO_REPARSE_TAG_MOUNT_POINT, target, shownOfNtName(target), false);
  } else if (isDrivePath(target) || isUncPath(target)) {
    data = reparseDataOf(IO_REPARSE_TAG_SYMLINK, ntNameOf(target), target, false);
  } else {
    data = reparseDataOf(IO_REPARSE_TAG_SYMLINK, target, target, true);
  }
  NtOpen open;
  // DELETE access is what lets the failure path below remove the new entry through this same
  // handle.
  open.access = GENERIC_WRITE | DELETE;
  // An existing entry of that name makes the open fail, so it is never replaced.
  open.disposition = FILE_CREATE;
  open.options =
      FILE_OPEN_REPARSE_POINT | (toFolder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
  HANDLE made = nullptr;
  const NTSTATUS status = openRelative(folder, name, open, &made);
  if (!NT_SUCCESS(status)) {
    SetLastError(codeOfStatus(status));
    return false;
  }
  DWORD got = 0;
  if (DeviceIoControl(made, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                      nullptr, 0, &got, nullptr)) {
    CloseHandle(made);
    return true;
  }
  // The empty file or folder made for it goes again.
  const DWORD code = GetLastError();
  // The entry goes once the handle is closed. The error was saved first, since these calls may
  // overwrite it.
  FILE_DISPOSITION_INFO doomed{TRUE};
  SetFileInformationByHandle(made, FileDispositionInfo, &doomed, sizeof doomed);
  CloseHandle(made);
  SetLastError(code);
  return false;
}

}  // namespace mcuclean::windows
