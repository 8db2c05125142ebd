// What FileSystem::fstat reports on a POSIX host: the system's own struct;
// and the open and lock flags (flock's among them) its calls take.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace mcuclean {

using FileStatus = struct ::stat;

}  // namespace mcuclean
