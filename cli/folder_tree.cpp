#include "folder_tree.h"

#include <fcntl.h>

#include <cerrno>

#include "quoted_name.h"

namespace mcuclean::tree {

int openFolderAt(FileSystem& fs, int folder, const char* name) {
  int fd;
  do {
    fd = fs.openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool isReplacedError(int err) { return err == ELOOP || err == ENOTDIR; }

FolderTree::FolderTree(FileSystem& fs, int root, std::string displayRoot,
                       const std::vector<Entry>& entries)
    : fs_(fs),
      root_(root),
      displayRoot_(std::move(displayRoot)),
      entries_(entries),
      identities_(entries.size()) {}

std::string FolderTree::displayPath(const std::string& relative) const {
  std::string path = displayRoot_;
  if (!relative.empty()) {
    if (path.empty() || path.back() != '/') path += '/';
    path += relative;
  }
  return quotedName(path);
}

std::variant<UniqueFd, FileFailure> FolderTree::open(size_t index) const {
  std::vector<size_t> chain;  // from `index` up to, not including, the root
  for (size_t at = index; at != 0; at = entries_[at].parent) chain.push_back(at);
  UniqueFd folder(fs_, openFolderAt(fs_, root_, "."));
  int err = errno;
  size_t reached = 0;
  for (auto step = chain.rbegin();; ++step) {
    if (!folder) {
      if (isReplacedError(err)) return failureSaying(kReplacedText);
      return failureAt(err);
    }
    struct stat st {};
    if (fs_.fstat(folder.get(), &st) != 0) {
      return failureAt(errno);
    }
    if (!identities_[reached] || *identities_[reached] != identityOf(st)) {
      return failureSaying(kReplacedText);
    }
    if (step == chain.rend()) return folder;
    reached = *step;
    const int next = openFolderAt(fs_, folder.get(), entries_[reached].name.c_str());
    err = errno;
    folder = UniqueFd(fs_, next);
  }
}

}  // namespace mcuclean::tree
