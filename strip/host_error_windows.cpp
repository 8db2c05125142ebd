#include <cerrno>

#include "strip/file_status.h"
#include "strip/io_error.h"

namespace mcuclean {

namespace {

// Win32's codes are this system's own; a few that stand for the same failure
// as one of them are reported as that one, and any other as the POSIX
// build reports an errno it has no code for.
int codeOfWindowsError(int code) {
  using namespace io_code;
  switch (code) {
    case kFileNotFound:
    case kPathNotFound:
    case kTooManyOpenFiles:
    case kAccessDenied:
    case kOutOfMemory:
    case kSharingViolation:
    case kDiskFull:
    case kFilenameTooLong:
    case kDeviceIoError:
    case 123:  // ERROR_INVALID_NAME: a character no file name may hold
      return code;
    case 14:  // ERROR_OUTOFMEMORY
      return kOutOfMemory;
    case 19:  // ERROR_WRITE_PROTECT
      return kAccessDenied;
    case 33:  // ERROR_LOCK_VIOLATION
      return kSharingViolation;
    case 39:  // ERROR_HANDLE_DISK_FULL
      return kDiskFull;
    case 267:  // ERROR_DIRECTORY: a file where the path needs a folder
      return kPathNotFound;
    default:
      return kGenericFailure;
  }
}

}  // namespace

int hostErrorCode(int err, std::string_view) {
  using namespace io_code;
  if (err >= kWindowsErrorBase) return codeOfWindowsError(err - kWindowsErrorBase);
  // The C library's own failures, such as a write that took no byte.
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case EMFILE:
      return kTooManyOpenFiles;
    case EACCES:
      return kAccessDenied;
    case ENOMEM:
      return kOutOfMemory;
    case ENOSPC:
      return kDiskFull;
    case EIO:
      return kDeviceIoError;
    case ENAMETOOLONG:
      return kFilenameTooLong;
    default:
      return kGenericFailure;
  }
}

}  // namespace mcuclean
