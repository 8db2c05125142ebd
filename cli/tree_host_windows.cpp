#include <windows.h>
// Behind windows.h, which they need.
#include <bcrypt.h>
#include <io.h>

#include <cerrno>

#include "tree_host.h"

namespace mcuclean::tree {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the root at the start of `path`: "C:\" (3), "C:" (2, the
// drive's working folder), "\\server\share\" or "\" (1); 0 for a relative
// path.
size_t rootLengthOf(const std::string& path) {
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !isSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
  return !path.empty() && isSeparator(path[0]) ? 1 : 0;
}

}  // namespace

mode_t currentUmask() { return 0; }

bool ownedByRunOrParentOwner(const FileStatus&, const FileStatus&) { return true; }

size_t descriptorsLeft() {
  // The C runtime's table holds 2,048 descriptors (more in newer runtimes).
  // Asking it which are free may end the process on a descriptor past its
  // end, so a few dozen are taken to be in use.
  return 2048 - 64;
}

void fillRandom(unsigned char* bytes, size_t count) {
  while (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count),
                                         BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
  }
}

int duplicateDescriptor(int fd) {
  const int copy = _dup(fd);
  if (copy < 0) errno = EMFILE;
  return copy;
}
void closeDuplicate(int fd) { _close(fd); }

PathNames pathNamesOf(const std::string& path) {
  PathNames split;
  const size_t root = rootLengthOf(path);
  split.start = root == 0 ? "." : path.substr(0, root);
  size_t at = root;
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > at) split.names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return split;
}

std::string withoutTrailingSeparators(std::string path) {
  const size_t root = rootLengthOf(path);
  while (path.size() > 1 && path.size() > root && isSeparator(path.back())) path.pop_back();
  return path;
}

}  // namespace mcuclean::tree
