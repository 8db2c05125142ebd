// The two bulk scans of the Pascal reading, each a plain rule per byte and a
// vector form compiled once per target ("strip/pascal_scans.cpp") and chosen
// at run time; tests hold each target's form to the plain rule, and the scans
// to the filter's own reading. Internal to the core.
//   - The usual lines: the usual-lines scan ("strip/quick_lines.h") with
//     each block's marks found from its bytes as the scan comes to it.
//   - The plain lines, which a reading in code can pass over without looking
//     at them one by one: lines that open no comment before their first "//",
//     if they hold one, and open no string before it either, unless they hold
//     none. Such a line leaves the reading in code (a string ends with its
//     line at the latest) and holds no "//" that the reading would take for
//     anything but a comment marker.
#pragma once

#include <cstddef>

#include "strip/quick_lines.h"

namespace mcuclean::pascal {

// The plain rule: the marks of the 64 bytes from p; bytes at or behind end
// give no bits, and a byte's next ones count only before end.
//   lf, cr: those bytes; quotes: every quote; otherQuotes: none;
//   cut: a '/' followed at once by '/';
//   needsFilter: a CR not right before an LF, a NUL, and a '/', '(', '*' or '{'
//     followed by a CR, which may still start or end a marker or a comment;
//     with removeComments every '{' and "(*" as well, else the openers of
//     directives and IDE markers, "{$", "{%" and "(*$" (a "(*" in the last two
//     bytes counts as one: its '$' would lie behind the 64);
//   without removeComments, the comments kept as text: braces and parens the
//     other '{' and "(*", braceEnds every '}', parenEnds every ')' right after
//     a '*' of the 64.
QuickMarks marksScalar(const char* p, const char* end, bool removeComments);

// The same on the best vector target.
QuickMarks marksAt(const char* p, const char* end, bool removeComments);

// The usual-lines scan over [begin, end) into out with the marks of
// marksScalar, on the best vector target; returns the output's end and adds
// the lines taken the usual way to `lines`, each before the next line the
// host reads itself. With `noting`, a line whose strings or kept comments
// hold a "//" is the host's too, so that every line where a cause may lie
// goes through its reading.
// `blank`: a line no marker cut gets the appended space.
char* quickLines(QuickLinesHost& host, const char* begin, const char* end, char* out,
                 bool removeComments, bool noting, bool blank, size_t& lines);

// The plain rule of the plain lines: from `p`, the start of a line, over
// [p, end): the start of the first line that holds, before its first "//" (or
// anywhere when it holds none), a '{' or a '(' followed at once by '*' or a
// CR, or a quote followed on the line by one of those or by a '/' followed at
// once by '/' or a CR; `end` when there is none. Adds the LFs passed to
// `lines`. A "//" split by a CR shadows nothing behind it, but counts behind a
// quote, so such lines are looked at.
const char* plainLinesEndScalar(const char* p, const char* end, size_t& lines);

// The same on the best vector target.
const char* plainLinesEnd(const char* p, const char* end, size_t& lines);

}  // namespace mcuclean::pascal
