// The bulk scan of the Pascal reading: quickLines ("strip/quick_lines.h") with
// each block's marks found from its bytes as the scan comes to it. The marks
// have a plain rule per byte, and the scan a vector form compiled once per
// target ("strip/pascal_quick_lines.cpp") and chosen at run time; tests hold
// each target's marks to the plain rule and its scan to the filter's own
// reading. Internal to the core.
#pragma once

#include <cstddef>

#include "strip/quick_lines.h"

namespace mcuclean::pascal {

// The plain rule: the marks of the 64 bytes from p; bytes at or behind end
// give no bits, and a byte's next ones count only before end.
//   lf, cr: those bytes; single: every quote; dual: none;
//   cut: a '/' followed at once by '/';
//   hard: a CR not right before an LF, a NUL, and a '/', '(', '*' or '{'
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

// What the scan asks of the filter, as quickLines does.
class QuickLinesHost {
 public:
  // Whether its state lets the next line go the usual way.
  virtual bool quickAt() const = 0;
  // Its own reading of one line; returns where the next line starts.
  virtual const char* eventLine(const char* lineStart, char*& out) = 0;

 protected:
  ~QuickLinesHost() = default;
};

// quickLines over [begin, end) into out with the marks of marksScalar, on the
// best vector target; returns the output's end and adds the lines taken the
// usual way to `lines`, each before the next line the host reads itself. With
// `noting`, a line whose strings or kept comments hold a "//" is the host's
// too, so that every line where a cause may lie goes through its reading.
// `blank`: a line no marker cut gets the appended space.
char* quickLines(QuickLinesHost& host, const char* begin, const char* end, char* out,
                 bool removeComments, bool noting, bool blank, size_t& lines);

}  // namespace mcuclean::pascal
