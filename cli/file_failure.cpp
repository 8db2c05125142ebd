#include "file_failure.h"

#include <cerrno>

#include "strip/io_error.h"

namespace mcuclean::tree {

FileFailure failureOf(int err, std::string_view path) {
  return failureOfCode(hostErrorCode(err, path));
}

FileFailure failureAt(int err) {
  return failureOfCode(err == ENOENT ? io_code::kFileNotFound : hostErrorCode(err, {}));
}

FileFailure failureOfCode(int code) { return {code, errorBoxText(ioErrorText(code))}; }

FileFailure failureSaying(std::string text) { return {io_code::kGenericFailure, std::move(text)}; }

}  // namespace mcuclean::tree
