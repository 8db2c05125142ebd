// What the literal-aware filters share: a marker inside a quoted string or a
// literal starts no comment, and each filter can note where its reading
// departs from the purely textual one. Internal to the core.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "strip/filters.h"

namespace mcuclean {

// A place where the literal-aware reading of a line departs from the purely
// textual one, noted while the line is filtered.
struct Cause {
  size_t line = 0;    // lines the filter had finished before this one (0 for the first)
  size_t column = 0;  // 1-based byte column in the line without its CRs
  std::string text;
};

// What every literal-aware filter shares with the default filters: one output
// line per input line, each ending in CR LF in bulk; CRs are not part of a
// line, so a marker split by CRs is a marker; the output is cut before its
// first NUL byte and is empty for a line whose first byte is NUL (NUL is an
// ordinary byte to the scan); a line whose output runs to the end of the line
// ends in one added space, a line whose output ends at a comment does not
// (the C/C++ reading makes one exception, see "strip/cpp_literal_filter.h").
//
// The usual line of a bulk call is taken in one step, the others byte event by
// byte event; a filter made with quickLines false takes every line byte event
// by byte event, so that tests and fuzz targets can hold the two against each
// other. Both give the same output.
class LiteralFilter : public LineFilter {
 public:
  // When on, the filter notes a Cause for each place where it departs from
  // the purely textual reading: a marker inside a literal, a block comment
  // removed between two non-blank bytes, a comment continued by a splice, a
  // marker split by a splice.
  void noteCauses(bool on) { noting_ = on; }
  // The causes noted since the last call, in line order: of a line with
  // more than two, its first and its last.
  std::vector<Cause> takeCauses() { return std::move(causes_); }

 protected:
  bool noting_ = false;
  std::vector<Cause> causes_;
};

}  // namespace mcuclean
