// The lines of a Pascal source that a reading in code can pass over without
// looking at them one by one: lines that open no string and no comment before
// their first "//", if they hold one. Such a line leaves the reading in code
// and holds no "//" that the reading would take for anything but a comment
// marker. A plain rule per byte, and a vector form compiled once per target
// ("strip/pascal_plain_lines.cpp") and chosen at run time, which the tests
// hold to it. Internal to the core.
#pragma once

#include <cstddef>

namespace mcuclean::pascal {

// From `p`, the start of a line, over [p, end): the start of the first line
// that holds, before its first "//" (or anywhere when it holds none), a
// quote, a '{', or a '(' followed at once by '*' or a CR; `end` when there is
// none. Adds the LFs passed to `lines`. A "//" split by a CR counts as no
// "//", so the line is looked at.
const char* plainLinesEndScalar(const char* p, const char* end, size_t& lines);

// The same on the best vector target.
const char* plainLinesEnd(const char* p, const char* end, size_t& lines);

}  // namespace mcuclean::pascal
