#include "tree_walk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "folder_tree.h"
#include "unique_fd.h"

namespace mcuclean::tree {

namespace {

bool isVcsFolder(std::string_view name) {
  return name == ".git" || name == ".svn" || name == ".hg";
}

Entry entryOf(const FileStatus& st, std::string name, size_t parent, size_t depth) {
  Entry entry;
  entry.kind = Kind::Special;
  entry.name = std::move(name);
  entry.parent = parent;
  entry.depth = depth;
  entry.mode = st.st_mode;
  entry.identity = identityOf(st);
  entry.atime = st.st_atim;
  entry.mtime = st.st_mtim;
  if (S_ISDIR(st.st_mode)) entry.kind = Kind::Folder;
  if (S_ISLNK(st.st_mode)) entry.kind = Kind::Link;
  if (S_ISREG(st.st_mode)) {
    entry.kind = Kind::File;
    entry.size = static_cast<uint64_t>(st.st_size);
  }
  return entry;
}

// The walk goes down with a stack of its own, not the call stack, so that
// only the open-file limit bounds how deep a tree may nest: each level holds
// its folder open and the folders it has still to enter.
class Walker {
 public:
  Walker(FileSystem& fs, const WalkOptions& options) : fs_(fs), options_(options) {}

  Listing walk(int root, const FileStatus& rootStat) {
    listing_.entries.push_back(entryOf(rootStat, "", 0, 0));
    std::vector<Level> levels;
    levels.push_back(Level{root, UniqueFd(), listFolder(root, 0), 0});
    while (!levels.empty()) {
      Level& level = levels.back();
      if (level.next == level.subfolders.size()) {
        levels.pop_back();
        continue;
      }
      const size_t index = level.subfolders[level.next++];
      std::optional<UniqueFd> folder = enter(level.fd, index);
      if (!folder) continue;
      const int fd = folder->get();
      std::vector<size_t> subfolders = listFolder(fd, index);
      levels.push_back(Level{fd, std::move(*folder), std::move(subfolders), 0});
    }
    return std::move(listing_);
  }

 private:
  struct Level {
    int fd;                          // the folder being listed
    UniqueFd owned;                  // holds `fd` open, except for the root's
    std::vector<size_t> subfolders;  // its folders, in the order they are entered
    size_t next;                     // the first of them not entered yet
  };

  void fail(size_t folder, std::string name, Kind kind, FileFailure failure) {
    listing_.failures.push_back({folder, std::move(name), kind, std::move(failure)});
  }

  // Lists the names in `folder` (entry `index`) and returns its folders.
  std::vector<size_t> listFolder(int folder, size_t index) {
    const size_t depth = listing_.entries[index].depth + 1;
    std::vector<std::string> names;
    if (fs_.readFolder(folder, names) != 0) fail(index, "", Kind::Folder, failureAt(errno));
    std::sort(names.begin(), names.end());
    std::vector<size_t> subfolders;
    for (std::string& name : names) {
      FileStatus st{};
      if (fs_.fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(index, std::move(name), Kind::File, failureAt(errno));
        continue;
      }
      if (S_ISDIR(st.st_mode) && !options_.includeVcs && isVcsFolder(name)) {
        ++listing_.vcsFoldersLeftOut;
        continue;
      }
      Entry entry = entryOf(st, std::move(name), index, depth);
      if (entry.kind == Kind::File) entry.remover = options_.map->removerFor(entry.name);
      if (entry.kind == Kind::Link && !readLinkText(folder, index, entry)) continue;
      if (entry.kind == Kind::Folder) subfolders.push_back(listing_.entries.size());
      listing_.entries.push_back(std::move(entry));
    }
    return subfolders;
  }

  // Opens folder `index` from its parent, or says why not.
  std::optional<UniqueFd> enter(int parent, size_t index) {
    const Entry& entry = listing_.entries[index];
    UniqueFd folder(fs_, openFolderAt(fs_, parent, entry.name.c_str()));
    FileStatus st{};
    if (!folder) {
      fail(index, "", Kind::Folder,
           isReplacedError(errno) ? failureSaying(kReplacedText) : failureAt(errno));
      return std::nullopt;
    }
    if (fs_.fstat(folder.get(), &st) != 0) {
      fail(index, "", Kind::Folder, failureAt(errno));
      return std::nullopt;
    }
    if (identityOf(st) != entry.identity) {
      fail(index, "", Kind::Folder, failureSaying(kReplacedText));
      return std::nullopt;
    }
    return folder;
  }

  bool readLinkText(int folder, size_t folderIndex, Entry& entry) {
    std::string text(64, '\0');
    while (true) {
      const ssize_t got = fs_.readlinkat(folder, entry.name.c_str(), text.data(), text.size());
      if (got < 0) {
        fail(folderIndex, entry.name, Kind::Link, failureAt(errno));
        return false;
      }
      if (static_cast<size_t>(got) < text.size()) {
        text.resize(static_cast<size_t>(got));
        entry.linkText = std::move(text);
        return true;
      }
      text.resize(text.size() * 2);
    }
  }

  FileSystem& fs_;
  const WalkOptions& options_;
  Listing listing_;
};

}  // namespace

Listing walkTree(FileSystem& fs, int root, const FileStatus& rootStat, const WalkOptions& options) {
  return Walker(fs, options).walk(root, rootStat);
}

}  // namespace mcuclean::tree
