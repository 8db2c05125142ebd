// Why one entry of a tree could not be written, as the single-file form
// would say it.
#pragma once

#include <string>
#include <string_view>

namespace mcuclean::tree {

struct FileFailure {
  int code;          // this system's code (see io_error.h); decides "disk full"
  std::string text;  // the line shown after "PATH: "
};

// A failed call that left `err` in errno, on the file shown as `path`.
FileFailure failureOf(int err, std::string_view path);
// A failed call made relative to a folder the run holds open: that folder is
// there, so a name missing in it is a missing file.
FileFailure failureAt(int err);
// A failure this system's code already names (a conversion's EInOutError, or
// io_code::kOutOfMemory for a std::bad_alloc).
FileFailure failureOfCode(int code);
// A failure with a text of its own (a file replaced while the run went on).
FileFailure failureSaying(std::string text);

}  // namespace mcuclean::tree
