// The bulk scan of the A51 quote-aware reading: the usual lines of
// "strip/quick_lines.h" with each block's marks found from its bytes as the
// scan comes to it, a plain rule per byte and a vector form compiled once per
// target ("strip/quote_scans.cpp") and chosen at run time; tests hold each
// target's form to the plain rule, and the scan to the filter's own reading.
// Internal to the core.
#pragma once

#include <cstddef>

#include "strip/quick_lines.h"

namespace mcuclean::a51 {

// The plain rule: the marks of the 64 bytes from p; bytes at or behind end
// give no bits, and a byte's next ones count only before end.
//   lf, cr: those bytes; cut: every ';'; quotes: every '\''; otherQuotes:
//   every '"'; needsFilter: a CR not right before an LF, and a NUL.
QuickMarks marksScalar(const char* p, const char* end);

// The same on the best vector target.
QuickMarks marksAt(const char* p, const char* end);

// The usual-lines scan over [begin, end) into out with the marks of
// marksScalar, on the best vector target; returns the output's end and adds
// the lines taken the usual way to `lines`, each before the next line the
// host reads itself.
// `blank`: a line no marker cut gets the appended space.
char* quickLines(QuickLinesHost& host, const char* begin, const char* end, char* out, bool blank,
                 size_t& lines);

}  // namespace mcuclean::a51
