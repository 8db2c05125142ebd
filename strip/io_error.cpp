#include "strip/io_error.h"

#include <sys/stat.h>

#include <cerrno>

namespace mcuclean {

namespace {

bool folderOfPathExists(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string folder;
  if (slash == std::string_view::npos) {
    folder = ".";
  } else if (slash == 0) {
    folder = "/";
  } else {
    folder.assign(path.substr(0, slash));
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

EInOutError::EInOutError(int code) : std::runtime_error(ioErrorText(code)), code_(code) {}

std::string ioErrorText(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 8:
      return "Out of memory";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

std::string errorBoxText(std::string_view message) {
  std::string text(message);
  // Every byte of a multibyte character (GBK or UTF-8) lies above '.', so
  // looking at the last byte alone decides for characters of any width.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

int hostErrorCode(int err, std::string_view path) {
  using namespace io_code;
  switch (err) {
    case ENOENT:
      return folderOfPathExists(path) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case ENAMETOOLONG:
      return kFilenameTooLong;
    case EIO:
      return kDeviceIoError;
    case ENXIO:
      return kFileNotOpenForOutput;
    default:
      return kGenericFailure;
  }
}

void throwHostError(int err, std::string_view path) { throw EInOutError(hostErrorCode(err, path)); }

}  // namespace mcuclean
