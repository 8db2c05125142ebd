// The lines of a Pascal source that a reading in code can pass over without
// looking at them one by one: lines that open no comment before their first
// "//", if they hold one, and open no string before it either, unless they
// hold none. Such a line leaves the reading in code (a string ends with its
// line at the latest) and holds no "//" that the reading would take for
// anything but a comment marker. A plain rule per byte, and a vector form
// compiled once per target ("strip/pascal_plain_lines.cpp") and chosen at
// run time, which the tests hold to it. Internal to the core.
#pragma once

#include <cstddef>

namespace mcuclean::pascal {

// From `p`, the start of a line, over [p, end): the start of the first line
// that holds, before its first "//" (or anywhere when it holds none), a '{'
// or a '(' followed at once by '*' or a CR, or a quote followed on the line
// by one of those or by a '/' followed at once by '/' or a CR; `end` when
// there is none. Adds the LFs passed to `lines`. A "//" split by a CR shadows
// nothing behind it, but counts behind a quote, so such lines are looked at.
const char* plainLinesEndScalar(const char* p, const char* end, size_t& lines);

// The same on the best vector target.
const char* plainLinesEnd(const char* p, const char* end, size_t& lines);

}  // namespace mcuclean::pascal
