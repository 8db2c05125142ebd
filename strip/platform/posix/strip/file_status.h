// What FileSystem::fstat reports on a POSIX host: the system's own struct.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace mcuclean {

using FileStatus = struct ::stat;

}  // namespace mcuclean
