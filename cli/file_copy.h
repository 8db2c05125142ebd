// Byte-for-byte copies that keep a sparse file's holes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "file_failure.h"
#include "strip/file_system.h"

namespace mcuclean::tree {

// Copies the first `size` bytes of `in` into the empty file `out`: the data
// ranges inside the kernel where it can (copy_file_range), by read and write
// where it cannot; the holes (SEEK_HOLE) are left unwritten, and `out` is
// given the length `size`.
std::optional<FileFailure> copyKeepingHoles(FileSystem& fs, int in, int out, off_t size);

}  // namespace mcuclean::tree
