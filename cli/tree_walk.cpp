#include "tree_walk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "folder_tree.h"
#include "unique_fd.h"

namespace mcuclean::tree {

namespace {

bool isVcsFolder(std::string_view name) {
  return name == ".git" || name == ".svn" || name == ".hg";
}

Entry entryOf(const struct stat& st, std::string relative, std::string name, size_t parent) {
  Entry entry;
  entry.kind = Kind::Special;
  entry.relative = std::move(relative);
  entry.name = std::move(name);
  entry.parent = parent;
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

class Walker {
 public:
  Walker(FileSystem& fs, const WalkOptions& options) : fs_(fs), options_(options) {}

  Listing walk(int root, const struct stat& rootStat) {
    listing_.entries.push_back(entryOf(rootStat, "", "", 0));
    walkFolder(root, 0);
    return std::move(listing_);
  }

 private:
  void fail(const std::string& relative, FileFailure failure) {
    listing_.failures.push_back({relative, std::move(failure)});
  }

  void walkFolder(int folder, size_t index) {
    const std::string relative = listing_.entries[index].relative;
    std::vector<std::string> names;
    if (fs_.readFolder(folder, names) != 0) fail(relative, failureAt(errno));
    std::sort(names.begin(), names.end());
    std::vector<size_t> subfolders;
    for (std::string& name : names) {
      std::string childRelative = relative.empty() ? name : relative + "/" + name;
      struct stat st {};
      if (fs_.fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fail(childRelative, failureAt(errno));
        continue;
      }
      if (S_ISDIR(st.st_mode) && !options_.includeVcs && isVcsFolder(name)) {
        ++listing_.vcsFoldersLeftOut;
        continue;
      }
      Entry entry = entryOf(st, std::move(childRelative), std::move(name), index);
      if (entry.kind == Kind::File) entry.remover = options_.map->removerFor(entry.name);
      if (entry.kind == Kind::Link && !readLinkText(folder, entry)) continue;
      if (entry.kind == Kind::Folder) subfolders.push_back(listing_.entries.size());
      listing_.entries.push_back(std::move(entry));
    }
    for (const size_t subfolder : subfolders) enter(folder, subfolder);
  }

  void enter(int parent, size_t index) {
    const Entry& entry = listing_.entries[index];
    UniqueFd folder(fs_, openFolderAt(fs_, parent, entry.name.c_str()));
    struct stat st {};
    if (!folder) {
      fail(entry.relative, isReplacedError(errno) ? failureSaying(kReplacedText)
                                                  : failureAt(errno));
      return;
    }
    if (fs_.fstat(folder.get(), &st) != 0) {
      fail(entry.relative, failureAt(errno));
      return;
    }
    if (identityOf(st) != entry.identity) {
      fail(entry.relative, failureSaying(kReplacedText));
      return;
    }
    walkFolder(folder.get(), index);
  }

  bool readLinkText(int folder, Entry& entry) {
    std::string text(64, '\0');
    while (true) {
      const ssize_t got = fs_.readlinkat(folder, entry.name.c_str(), text.data(), text.size());
      if (got < 0) {
        fail(entry.relative, failureAt(errno));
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

Listing walkTree(FileSystem& fs, int root, const struct stat& rootStat,
                 const WalkOptions& options) {
  return Walker(fs, options).walk(root, rootStat);
}

}  // namespace mcuclean::tree
