// What a conversion is asked to do besides its remover, and the warning it
// reports through Options::onWarning.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "strip/file_system.h"
#include "strip/keep_rules.h"

namespace mcuclean {

// A place where the default output of a line differs from what the
// language means (see Options::onWarning).
struct Warning {
  size_t line = 0;    // counted from 1
  size_t column = 0;  // 1-based byte column of the marker that made the difference
  std::string text;   // names the marker, e.g. "';' inside a quoted string cuts the line here"
};

struct Options {
  // Refuse a source whose name does not end in the remover's suffix or "txt".
  bool checkFileKind = true;
  // Read the language's quoting: a marker inside a string or character
  // literal starts no comment. Off, the removers are purely textual.
  bool literals = false;
  // Planned next to `literals`, under these names:
  //   bool allComments  every comment the language knows, its directives kept;
  //   bool keepColumns  each byte of a removed comment that code follows on its
  //                     line becomes a blank, so every token keeps its column.
  // When set, called once for every line whose default output differs from
  // its literal-aware output, in line order, before convert() returns. The
  // target is written as `literals` says.
  std::function<void(const Warning&)> onWarning;
  // Comments written whole instead of removed; with `literals`, the
  // literal-aware reading says where each comment starts and ends.
  KeepRules keep;
  FileSystem* fileSystem = nullptr;  // the host's when null
};

}  // namespace mcuclean
