// What a conversion is asked to do besides its remover.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "strip/file_system.h"
#include "strip/keep_rules.h"
#include "strip/pascal_mode.h"
#include "strip/warning.h"

namespace mcuclean {

struct Options {
  // Refuse a source whose name does not end in the remover's suffix or "txt".
  bool checkFileKind = true;
  // Read the language's quoting: a marker inside a string or character
  // literal starts no comment. Off, the removers are purely textual.
  bool literals = false;
  // Also remove the comments the default remover keeps: for Delphi every
  // "{ }" and "(* *)" comment except compiler directives and IDE markers.
  // Implies `literals`; for A51 and C/C++ it is `literals`.
  bool allComments = false;
  // With `literals` or `allComments`: a removed comment that code follows on
  // its line leaves one blank per byte (a tab stays a tab) instead of one
  // space, so every later byte of the line keeps its column (C/C++, Delphi).
  bool keepColumns = false;
  // C/C++: the literal-aware reading replaces trigraphs as gcc -trigraphs
  // does ("??/" is a backslash outside raw strings); off, it reads the GNU
  // dialects, which replace none.
  bool trigraphs = false;
  // The mode a Delphi source starts in for the literal-aware reading; none
  // named reads as delphi, except that onWarning then reports each line the
  // default output breaks where comments nest or where they do not.
  std::optional<PascalMode> pascalMode;
  // When set, called once for every line whose default output differs from
  // its literal-aware output, in line order, before convert() returns. The
  // target is written as `literals` says.
  std::function<void(const Warning&)> onWarning;
  // With onWarning: the two readings of large blocks of lines may run on two
  // threads. Best left off where several conversions already run at once.
  bool warnOnTwoThreads = false;
  // Comments written whole instead of removed; with `literals`, the
  // literal-aware reading says where each comment starts and ends.
  KeepRules keep;
  FileSystem* fileSystem = nullptr;  // the host's when null
};

}  // namespace mcuclean
