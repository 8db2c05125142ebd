// The folders of one side of a run (the source or the target), opened from
// the side's root one name at a time: a name that became a link, or a folder
// that is not the one the run listed or made, is never entered.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "file_failure.h"
#include "tree_entry.h"
#include "unique_fd.h"

namespace mcuclean::tree {

// The text for an entry that is not what the run listed or made.
inline constexpr const char* kReplacedText = "changed while the run went on; left out";

// The folders from a side's root down to the one opened last, held open:
// the next folder is opened from the deepest one the two share, so the files
// of one folder, which the walk lists together, cost no lookups but their
// own. Each folder was checked when it was opened, and its descriptor stays
// bound to that folder whatever becomes of its name.
// A deep tree holds only its deepest kMostHeld folders and opens from the
// root again when it climbs above them, so that a worker holds a bounded
// number of descriptors however deep the tree goes.
class FolderCursor {
 private:
  friend class FolderTree;
  static constexpr size_t kMostHeld = 16;
  size_t base_ = 0;                                // the depth of held_.front()
  std::vector<std::pair<size_t, UniqueFd>> held_;  // (entry index, folder), the shallowest first
};

class FolderTree {
 public:
  // `root` stays owned by the caller and open while this lives. `displayRoot`
  // is the side's path as given, for messages.
  FolderTree(FileSystem& fs, int root, std::string displayRoot, const std::vector<Entry>& entries);

  // The identity folder `index` must have; unknown folders cannot be opened.
  void expect(size_t index, FileIdentity identity) { identities_[index] = identity; }
  bool known(size_t index) const { return identities_[index].has_value(); }

  // Opens folder `index` (0 the root) for reading, or says why not. The
  // descriptor belongs to `cursor` and stays open until the cursor moves on.
  std::variant<int, FileFailure> open(size_t index, FolderCursor& cursor) const;

  // The path shown in messages for `relative` on this side.
  std::string displayPath(const std::string& relative) const;

 private:
  FileSystem& fs_;
  int root_;
  std::string displayRoot_;
  const std::vector<Entry>& entries_;
  std::vector<std::optional<FileIdentity>> identities_;
};

// Opens `name` in `folder` as a folder, never through a link.
int openFolderAt(FileSystem& fs, int folder, const char* name);

// True when `err` means that the name was not a folder or was a link.
bool isReplacedError(int err);

}  // namespace mcuclean::tree
