// The literal-aware filters (a marker inside a quoted string or a literal
// starts no comment) and the choice between them and the default filters that
// a conversion's options make.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "strip/convert.h"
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
// ends in one added space, a line whose output ends at a comment does not.
//
// A51: ';' starts the comment unless it stands inside '...' or "..." (the
// other quote inside is ordinary text; a doubled quote stays inside). Delphi:
// "//" starts the comment unless it stands inside '...' ('' is a quote inside).
// A quote not closed on its line ends with the line. Nothing is carried from
// line to line.
//
// C/C++: comments as translation phases 1-3 remove them. String literals and
// character literals with their escapes and any encoding prefix, raw strings
// R"d(...)d" (also uR, UR, LR, u8R; they may span lines, and no splice or
// escape counts inside them), digit separators (1'000 opens no literal), and
// backslash-newline splices: a line whose last byte is '\' continues on the
// next line, so a "//" comment ending in '\' makes the next line comment too
// (it comes out empty), and a literal ending in '\' goes on in the next line.
// A quote not closed before the end of its line (after splices) ends there;
// the next line starts outside any literal. A block comment that closes on
// the line it opened on becomes one space; one that spans lines ends its first
// line's output before the opener, the lines inside come out empty, and the
// last one continues right after the closer (the line end stands for the
// space). A marker split by a splice is a marker, but a line's output is
// decided before the next line is read: a '/' that ends its line before a
// splice stays in that line's output, and the next line starts with the
// comment that its first byte ('/' or '*') completes; "*\" + "/" closes a
// block. Not read across a splice: encoding and raw prefixes, and the digits
// before a digit separator. Trigraphs are not replaced, and "<...>" after
// #include is not a literal. A line ending in code or in a literal gets the
// added space, except one whose output ends in a backslash: that line's splice
// stays backslash, line end, so that the target builds without the compilers'
// warning about a space between the two. A backslash ending a line inside a
// raw string splices nothing, yet its line gets no space either: the string
// then keeps its backslash and line end as they were, and compilers warn
// about a space there too. Every other line of a raw string spanning lines
// holds the space and CR LF.
class LiteralFilter : public LineFilter {
 public:
  // When on, the filter notes a Cause for each place where it departs from
  // the purely textual reading: a marker inside a literal, a block comment
  // removed between two non-blank bytes, a comment continued by a splice, a
  // marker split by a splice.
  void noteCauses(bool on) { noting_ = on; }
  // The causes noted since the last call, in line order.
  std::vector<Cause> takeCauses() { return std::move(causes_); }

 protected:
  bool noting_ = false;
  std::vector<Cause> causes_;
};

std::unique_ptr<LiteralFilter> makeLiteralFilter(Remover remover);

// For tests and fuzz targets: when set, the literal-aware filters take every
// line byte event by byte event, without the one-step path for usual lines,
// so the two can be compared.
extern bool literalQuickLinesDisabled;

// The filter a conversion with `options` uses: the default one, the
// literal-aware one (options.literals), or, when options.onWarning is set, one
// that runs both on each line, writes the output `literals` asks for, and
// calls onWarning for every line whose two outputs differ once every run of
// blanks is one space and both ends are trimmed, and for no other line. The
// warning's line counts from 1 since the start or reset(); its column and text
// name the first cause the literal-aware filter noted on that line, or, for a
// line that differs only because of an earlier one (a block opened by "/*" in
// a string, a spliced comment), the last earlier cause, at column 1.
std::unique_ptr<LineFilter> makeFilterFor(Remover remover, const Options& options);

// True when `a` and `b` are the same text once each run of spaces and tabs (and
// VT, FF, CR, LF) is one space and both ends are trimmed.
bool sameOnceBlanksCollapsed(std::string_view a, std::string_view b);

}  // namespace mcuclean
