#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "tree_host.h"

namespace mcuclean::tree {

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool ownedByRunOrParentOwner(const FileStatus& made, const FileStatus& parent) {
  return made.st_uid == ::geteuid() || made.st_uid == parent.st_uid;
}

void fillRandom(unsigned char* bytes, size_t count) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::getrandom(bytes + got, count - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
}

namespace {

// Counted in /proc/self/fd where there is one; else taken as the three
// standard streams and a few more.
size_t descriptorsOpen() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 16;
  size_t count = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(listing);
  return count > 0 ? count - 1 : 0;  // less the listing's own
}

}  // namespace

size_t descriptorsLeft() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return SIZE_MAX;
  }
  const size_t open = descriptorsOpen();
  return limit.rlim_cur > open ? static_cast<size_t>(limit.rlim_cur) - open : 0;
}

int duplicateDescriptor(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
void closeDuplicate(int fd) { ::close(fd); }

PathNames pathNamesOf(const std::string& path) {
  PathNames split;
  split.start.assign(1, !path.empty() && path[0] == '/' ? '/' : '.');
  size_t at = 0;
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) split.names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return split;
}

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace mcuclean::tree
