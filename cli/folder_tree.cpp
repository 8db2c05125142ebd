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
                       const std::vector<Entry>& entries, Side side)
    : fs_(fs),
      root_(root),
      displayRoot_(std::move(displayRoot)),
      entries_(entries),
      side_(side),
      identities_(entries.size()),
      lost_(new std::atomic<bool>[entries.size()]) {
  for (size_t i = 0; i < entries.size(); ++i) lost_[i].store(false, std::memory_order_relaxed);
}

std::string FolderTree::displayPath(size_t index) const {
  return displayPath(entries_[index].parent, index == 0 ? "" : entries_[index].name);
}

std::string FolderTree::displayPath(size_t folder, std::string_view name) const {
  std::string path = displayRoot_;
  std::string relative = relativePathOf(entries_, folder);
  if (!name.empty()) {
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  if (!relative.empty()) {
    if (path.empty() || path.back() != '/') path += '/';
    path += relative;
  }
  return quotedName(path);
}

FolderFailure FolderTree::failed(size_t folder, FileFailure failure) {
  const bool first = !lost_[folder].exchange(true);
  return FolderFailure{folder,
                       first ? std::optional<FileFailure>(std::move(failure)) : std::nullopt};
}

FileFailure FolderTree::failureOpening(int err) const {
  // Nobody else writes into the claimed target: a folder of the run's gone
  // from it was taken away while the run went on.
  if (isReplacedError(err) || (side_ == Side::Made && err == ENOENT)) {
    return failureSaying(kReplacedText);
  }
  return failureAt(err);
}

// The held folders all lie deeper than `depth`: the shallowest is replaced by
// its parent, by "..", until one lies at `depth`. ".." is checked as any
// folder is, by device and inode against what the run listed or made; when
// that fails, the cursor lets go of everything and the folders are opened
// from the root again.
void FolderTree::climbTo(size_t depth, FolderCursor& cursor) {
  std::vector<std::pair<size_t, UniqueFd>>& held = cursor.held_;
  while (!held.empty() && cursor.base_ > depth) {
    const size_t parent = entries_[held.front().first].parent;
    UniqueFd up(fs_, openFolderAt(fs_, held.front().second.get(), ".."));
    FileStatus st{};
    held.clear();
    if (!up || !identities_[parent] || lost_[parent].load(std::memory_order_relaxed) ||
        fs_.fstat(up.get(), &st) != 0 || *identities_[parent] != identityOf(st)) {
      cursor.base_ = 0;
      return;
    }
    held.emplace_back(parent, std::move(up));
    --cursor.base_;
  }
}

std::variant<int, FolderFailure> FolderTree::open(size_t index, FolderCursor& cursor) {
  std::vector<std::pair<size_t, UniqueFd>>& held = cursor.held_;
  if (!held.empty() && held.back().first == index) return held.back().second.get();
  // Climb from `index` to the deepest held folder on its way; what lies
  // between is to be opened, deepest first. Held folders off the way are let
  // go, but the cursor keeps one to climb from, so that a move costs the
  // folders between the two places, never the whole depth again.
  std::vector<size_t> toOpen;
  for (size_t at = index;; at = entries_[at].parent) {
    const size_t depth = entries_[at].depth;
    climbTo(depth, cursor);
    if (!held.empty() && depth < cursor.base_ + held.size()) {
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(depth - cursor.base_ + 1), held.end());
      if (held.back().first == at) break;
      if (held.size() > 1) {
        held.pop_back();
      } else {
        climbTo(depth - 1, cursor);  // the root is always on the way, so depth > 0
      }
    }
    toOpen.push_back(at);
    if (at == 0) {
      held.clear();
      cursor.base_ = 0;
      break;
    }
  }
  for (size_t i = toOpen.size(); i-- > 0;) {
    const size_t at = toOpen[i];
    if (!identities_[at] || lost_[at].load(std::memory_order_relaxed)) {
      return FolderFailure{at, std::nullopt};  // said when it failed
    }
    const int fd = held.empty()
                       ? openFolderAt(fs_, root_, ".")
                       : openFolderAt(fs_, held.back().second.get(), entries_[at].name.c_str());
    if (fd < 0) return failed(at, failureOpening(errno));
    UniqueFd folder(fs_, fd);
    FileStatus st{};
    if (fs_.fstat(folder.get(), &st) != 0) return failed(at, failureAt(errno));
    if (*identities_[at] != identityOf(st)) return failed(at, failureSaying(kReplacedText));
    held.emplace_back(at, std::move(folder));
    if (held.size() > FolderCursor::kMostHeld) {
      held.erase(held.begin());
      ++cursor.base_;
    }
  }
  return held.back().second.get();
}

}  // namespace mcuclean::tree
