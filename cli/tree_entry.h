// What the walk of a source tree lists, and what is made of each entry.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_failure.h"
#include "strip/file_system.h"
#include "strip/filters.h"

namespace mcuclean::tree {

enum class Kind { Folder, File, Link, Special };

// An entry holds its own name and its folder's index, never its whole path:
// a deep tree with long names would otherwise cost the square of its depth.
// Paths are put together only to be shown (see relativePathOf).
struct Entry {
  Kind kind = Kind::Special;
  std::string name;   // "" for the root folder
  size_t parent = 0;  // the index of the folder holding it; the root's is 0
  size_t depth = 0;   // the number of names in its path; the root's is 0
  mode_t mode = 0;    // type and permission bits as listed
  uint64_t size = 0;
  FileIdentity identity;  // as listed: what is opened later must match it
  struct timespec atime {};
  struct timespec mtime {};
  std::optional<Remover> remover;  // files only; nullopt: copied
  std::string linkText;            // links only
};

// A failure met while listing: on `name` in folder `folder`, or on the
// folder itself when `name` is empty. `kind` is what failed: Kind::File for
// a name that could not even be looked at.
struct ListingFailure {
  size_t folder;
  std::string name;
  Kind kind;
  FileFailure failure;
};

struct Listing {
  std::vector<Entry> entries;  // the root folder first, each folder before what it holds
  std::vector<ListingFailure> failures;
  size_t vcsFoldersLeftOut = 0;
};

// "a/b/name" for entry `index`, "" for the root; costs the entry's depth.
std::string relativePathOf(const std::vector<Entry>& entries, size_t index);

}  // namespace mcuclean::tree
