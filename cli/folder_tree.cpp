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

std::variant<int, FileFailure> FolderTree::open(size_t index, FolderCursor& cursor) const {
  std::vector<std::pair<size_t, UniqueFd>>& held = cursor.held_;
  if (!held.empty() && held.back().first == index) return held.back().second.get();
  std::vector<size_t> chain;  // from `index` up to the root
  for (size_t at = index; at != 0; at = entries_[at].parent) chain.push_back(at);
  chain.push_back(0);
  const auto atDepth = [&](size_t depth) { return chain[chain.size() - 1 - depth]; };
  size_t shared = 0;  // the held folders on the way to `index`
  while (shared < held.size() && cursor.base_ + shared < chain.size() &&
         held[shared].first == atDepth(cursor.base_ + shared)) {
    ++shared;
  }
  held.erase(held.begin() + static_cast<std::ptrdiff_t>(shared), held.end());
  if (held.empty()) cursor.base_ = 0;
  for (size_t depth = cursor.base_ + held.size(); depth < chain.size(); ++depth) {
    const size_t at = atDepth(depth);
    const int fd = held.empty()
                       ? openFolderAt(fs_, root_, ".")
                       : openFolderAt(fs_, held.back().second.get(), entries_[at].name.c_str());
    if (fd < 0) {
      if (isReplacedError(errno)) return failureSaying(kReplacedText);
      return failureAt(errno);
    }
    UniqueFd folder(fs_, fd);
    struct stat st {};
    if (fs_.fstat(folder.get(), &st) != 0) return failureAt(errno);
    if (!identities_[at] || *identities_[at] != identityOf(st)) {
      return failureSaying(kReplacedText);
    }
    held.emplace_back(at, std::move(folder));
    if (held.size() > FolderCursor::kMostHeld) {
      held.erase(held.begin());
      ++cursor.base_;
    }
  }
  return held.back().second.get();
}

}  // namespace mcuclean::tree
