// Writes one file of a tree: the source opened as the walk listed it, the
// target under a name nobody can guess, renamed into place when complete.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "file_failure.h"
#include "strip/convert.h"
#include "tree_entry.h"

namespace mcuclean::tree {

struct FileJob {
  const Entry& entry;
  int sourceFolder;                // the open folder holding the source
  int targetFolder;                // the open folder the target goes in
  size_t* keptComments = nullptr;  // when set, gets the number of comments the conversion kept
};

struct WriterSettings {
  FileSystem* fs = nullptr;
  mode_t umask = 022;  // taken off every mode the run creates
  Options conversion;  // what every conversion reads and keeps (see Request::conversion)
};

// The options every conversion of a run with `settings` is made with.
Options conversionOptionsOf(const WriterSettings& settings);

// Writes `job` and returns the target's size, or why it failed. The source
// is opened with O_NOFOLLOW and must be the file the walk listed (device,
// inode, a regular file); the target is created with O_EXCL under a random
// name in its folder, given the source's permission bits without setuid,
// setgid and sticky and less the umask, and renamed over the file's name.
// Nothing is left under the temporary name when it fails. `onWarning`, when
// set, gets each conversion warning as it is found.
std::variant<uint64_t, FileFailure> writeFile(const FileJob& job, const WriterSettings& settings,
                                              const std::function<void(const Warning&)>& onWarning);

}  // namespace mcuclean::tree
