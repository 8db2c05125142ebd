// The folders of one side of a run (the source or the target), opened from
// the side's root one name at a time: a name that became a link, or a folder
// that is not the one the run listed or made, is never entered.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// own, and a move to the next folder costs the folders between the two.
// Each folder was checked when it was opened, and its descriptor stays bound
// to that folder whatever becomes of its name.
// A cursor holds only its deepest kMostHeld folders, so that it holds a
// bounded number of descriptors however deep the tree goes, and climbs above
// them by "..", checked like any other folder.
class FolderCursor {
 private:
  friend class FolderTree;
  static constexpr size_t kMostHeld = 16;
  size_t base_ = 0;                                // the depth of held_.front()
  std::vector<std::pair<size_t, UniqueFd>> held_;  // (entry index, folder), the shallowest first
};

// Why a folder could not be opened: the folder on the way that failed, and
// what to report about it. Only the first caller to meet a folder's failure
// gets it to report; the others are told the folder failed, and that it has
// been said.
struct FolderFailure {
  size_t folder;                        // the entry that could not be opened
  std::optional<FileFailure> toReport;  // set for the first caller only
};

class FolderTree {
 public:
  // The source's folders were listed; the target's made by the run, which
  // holds the target for itself.
  enum class Side { Listed, Made };

  // `root` stays owned by the caller and open while this lives. `displayRoot`
  // is the side's path as given, for messages.
  FolderTree(FileSystem& fs, int root, std::string displayRoot, const std::vector<Entry>& entries,
             Side side);

  // The identity folder `index` must have; unknown folders cannot be opened.
  // Not to be called while others open folders.
  void expect(size_t index, FileIdentity identity) { identities_[index] = identity; }
  bool known(size_t index) const { return identities_[index].has_value(); }

  // Opens folder `index` (0 the root) for reading, or says why not. The
  // descriptor belongs to `cursor` and stays open until the cursor moves on.
  // A folder that failed once fails for every later caller, on any cursor,
  // without another lookup. Safe to call from several threads, each with
  // its own cursor.
  std::variant<int, FolderFailure> open(size_t index, FolderCursor& cursor);

  // The path shown in messages for entry `index` on this side, and for
  // `name` inside folder `index`.
  std::string displayPath(size_t index) const;
  std::string displayPath(size_t folder, std::string_view name) const;

 private:
  FolderFailure failed(size_t folder, FileFailure failure);
  void climbTo(size_t depth, FolderCursor& cursor);
  FileFailure failureOpening(int err) const;

  FileSystem& fs_;
  int root_;
  std::string displayRoot_;
  const std::vector<Entry>& entries_;
  Side side_;
  std::vector<std::optional<FileIdentity>> identities_;
  std::unique_ptr<std::atomic<bool>[]> lost_;  // folders that failed to open, by entry
};

// Opens `name` in `folder` as a folder, never through a link.
int openFolderAt(FileSystem& fs, int folder, const char* name);

// True when `err` means that the name was not a folder or was a link.
bool isReplacedError(int err);

}  // namespace mcuclean::tree
