// What the tree form takes from its host, one file per platform
// (tree_host_posix.cpp, tree_host_windows.cpp): the bits taken off every
// mode, who owns what the run makes, random bytes, second descriptors, and
// how a path is split into the names the run opens one by one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "strip/file_system.h"

namespace mcuclean::tree {

// The bits taken off every mode the run gives: the umask on POSIX; none on
// Windows, whose "modes" are the read-only, hidden and system attributes.
mode_t currentUmask();

// True when the folder `made`, found at the name the run just made in the
// folder `parent`, belongs to the run's user or to the parent's owner (an
// inherited owner), so that nobody else slipped a folder of theirs in.
// Windows hands out no such owners: there the folder's identity decides.
bool ownedByRunOrParentOwner(const FileStatus& made, const FileStatus& parent);

// Fills `bytes` with the system's unpredictable random bytes.
void fillRandom(unsigned char* bytes, size_t count);

// How many more descriptors this process may open: the open-file limit
// less those open now (POSIX), or the C runtime's table of descriptors less
// those in use (Windows).
size_t descriptorsLeft();

// A second descriptor of the open `fd`, or -1 with errno set; and its close.
int duplicateDescriptor(int fd);
void closeDuplicate(int fd);

// A path as the run opens it: the folder to start from (AT_FDCWD's "." or a
// root: "/" on POSIX; "C:\", "\\server\share\" or "\" on Windows) and the
// names to open below it, one at a time ("." and ".." among them as given).
struct PathNames {
  std::string start;
  std::vector<std::string> names;
};
PathNames pathNamesOf(const std::string& path);

// `path` without the separators at its end, unless that leaves nothing or
// a root: "src/" and "src" name the same folder.
std::string withoutTrailingSeparators(std::string path);

}  // namespace mcuclean::tree
