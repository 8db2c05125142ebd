// Which remover a file's suffix maps to in the tree form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "strip/filters.h"

namespace mcuclean::tree {

// Which remover a file's suffix (the text after its last ".", ASCII capitals
// folded) maps to; a file whose suffix maps to none is copied.
class SuffixMap {
 public:
  // The default map: A51 for asm a51; Delphi for pas dpr dpk lpr pp; C/C++ for
  // c h cpp cc cxx hpp hh hxx inl ino.
  SuffixMap();
  // Adds or overrides one entry from "EXT=a51|delphi|cpp|copy" (a leading "."
  // in EXT is allowed). Returns false, changing nothing, when malformed.
  bool add(std::string_view mapping);
  // The remover for a file name, or nullopt when the file is to be copied. A
  // name whose only "." is its first character has no suffix.
  std::optional<Remover> removerFor(std::string_view fileName) const;

 private:
  std::unordered_map<std::string, std::optional<Remover>> bySuffix_;
};

}  // namespace mcuclean::tree
