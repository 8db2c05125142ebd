// Lists a source tree: what is there, each file with the remover the map
// gives its name (looked up as the file is listed, so that the listing is the
// run's whole plan); nothing is opened, converted or copied here.
#pragma once

#include "suffix_map.h"
#include "tree_entry.h"

namespace mcuclean::tree {

struct WalkOptions {
  const SuffixMap* map = nullptr;  // gives each file its remover
  bool includeVcs = false;         // list .git, .svn and .hg folders too
};

// Lists everything below the open folder `root` (whose own stat is
// `rootStat`): each folder's names in byte order, then its folders, one by
// one. Folders are opened from their parent with O_NOFOLLOW and must be what
// the parent listed. Links are listed with their text and never followed.
Listing walkTree(FileSystem& fs, int root, const FileStatus& rootStat, const WalkOptions& options);

}  // namespace mcuclean::tree
