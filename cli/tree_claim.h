// The checks a tree run makes before writing anything, and the target folder
// it then takes for itself.
#pragma once

#include <sys/stat.h>

#include <string>
#include <variant>

#include "strip/file_system.h"
#include "unique_fd.h"

namespace mcuclean::tree {

struct Claim {
  UniqueFd source;  // the source folder, open
  FileStatus sourceStat{};
  UniqueFd target;  // the target folder, open and locked (flock) for the run
  FileIdentity targetIdentity;
};

// Opens SOURCE_DIR and takes TARGET_DIR, or returns the one line saying why
// not, with nothing written: the source is not a folder; the target is the
// source, lies inside it or holds it (by device and inode, whatever the path's
// spelling: ".." is taken as the kernel takes it, and a name yet to be made
// followed by ".." as never made); the target exists and is not a folder, is
// a link to nothing, or is not empty; another run holds it. A missing target
// is made (and the folders leading to it, as mkdir -p does); an existing empty
// one is locked and found empty again under the lock.
std::variant<Claim, std::string> claimFolders(FileSystem& fs, const std::string& source,
                                              const std::string& target);

}  // namespace mcuclean::tree
