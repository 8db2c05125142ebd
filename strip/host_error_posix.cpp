#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "strip/io_error.h"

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

}  // namespace mcuclean
