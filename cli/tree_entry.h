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

struct Entry {
  Kind kind = Kind::Special;
  std::string relative;  // "" for the root folder, else "a/b/name"
  std::string name;      // the last part of `relative`
  size_t parent = 0;     // the index of the folder holding it; the root's is 0
  mode_t mode = 0;       // type and permission bits as listed
  uint64_t size = 0;
  FileIdentity identity;  // as listed: what is opened later must match it
  struct timespec atime {};
  struct timespec mtime {};
  std::optional<Remover> remover;  // files only; nullopt: copied
  std::string linkText;            // links only
};

// A failure met while listing, to be reported with the source path of
// `relative`.
struct ListingFailure {
  std::string relative;
  FileFailure failure;
};

struct Listing {
  std::vector<Entry> entries;  // the root folder first, each folder before what it holds
  std::vector<ListingFailure> failures;
  size_t vcsFoldersLeftOut = 0;
};

}  // namespace mcuclean::tree
