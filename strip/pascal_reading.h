// Delphi and Free Pascal sources read the way their compilers read them: the
// Delphi remover's literal-aware filter and its --all-comments form. The
// report that compares the default output with this reading is
// "strip/pascal_report.h", the directives that change it
// "strip/pascal_directives.h".
#pragma once

#include <memory>

#include "strip/literal_filter.h"
#include "strip/pascal_mode.h"

namespace mcuclean {

// The reading, as Free Pascal 3.2's scanner and Delphi's do it:
//
// - Strings: '...' with '' standing for a quote inside. #65 and #$41 are
//   ordinary code. A quote not closed on its line ends with the line.
// - Comments: "//" runs to the end of its line; "{ ... }" and "(* ... *)" may
//   span lines. A "//" inside a string, a "{ }" or a "(* *)" starts nothing;
//   a "{" inside "(* *)" and a "(*" inside "{ }" are text. "(*)" opens a
//   comment that only a later "*)" closes.
// - Directives: "{" or "(*" followed at once by "$" opens a compiler directive
//   ("{$IFDEF X}", "(*$R+*)"); "(* $X *)" is an ordinary comment. "{%" opens
//   an IDE marker ("{%H-}", "{%region}"), a comment to the compiler that the
//   IDE reads. Both are kept byte for byte in every mode and close as the
//   comment of their bracket does (a "//" inside starts nothing), except a
//   macro definition "{$define NAME := TEXT}", whose text counts "{" and "}"
//   in every mode, as the compiler reads it (with {$macro on}; this reading
//   does not look whether macros are on).
// - Nesting: in the modes fpc and objfpc (and default), "{ }" comments nest
//   ("{" opens a level, "}" closes one) and so do "(* *)" comments ("(*"
//   opens a level unless its "*" is followed by ")", which closes one
//   instead); each bracket counts only its own kind. In delphi,
//   delphiunicode, tp, macpas, iso and extendedpascal nothing nests: the
//   first closer of the opener's kind ends the comment. iso mode does not pair
//   "{" with "*)" either. A file starts in PascalReading::mode; its own
//   directives change that in source order from the byte after them:
//   {$mode NAME} sets the mode's nesting, {$modeswitch nestedcomments} or
//   nestedcomments+ / nestedcomments on turns nesting on, nestedcomments- /
//   nestedcomments off turns it off (names and keywords in any case; "(*$"
//   counts as "{$"; an unknown name changes nothing). The directive must
//   stand on its opener's line. Conditional compilation is not evaluated: a
//   mode directive counts also where {$IFDEF} would skip it, and an include
//   file starts in PascalReading::mode, not in its includer's mode. Nor is
//   the program's structure: the compiler ignores a {$modeswitch} (with a
//   warning) and refuses a {$mode} once the unit's global part is over; this
//   reading follows them wherever they stand.
// - CRs are not part of a line, so a marker split by CRs is a marker.
//
// The output keeps every rule of the Delphi remover's other modes: one line
// per source line, each cut before its first NUL of kept text (empty when the
// line starts with NUL), one space appended to a line that ends in code, a
// string or a kept comment, none to a line cut at a "//" comment.
//
// Without removeComments ("--literals") only "//" comments are removed; every
// "{ }" and "(* *)" comment stays where it is. With removeComments
// ("--all-comments") "{ }" and "(* *)" comments go as well, directives and
// IDE markers stay: a comment within a line becomes one space; one over
// several lines ends its first line before the opener, the lines inside come
// out empty, and its last line continues right after the closer. A NUL inside
// a removed comment cuts nothing. With keepColumns, a removed comment closed
// on its line leaves one blank per byte it held on that line (a tab stays a
// tab, CRs leave nothing) in place of that one space, so every byte after it
// keeps its column; a comment running to its line's end is cut as before.
struct PascalReading {
  PascalMode mode = PascalMode::Delphi;
  bool removeComments = false;
  bool keepColumns = false;
  // For comparing readings: a removed comment still open at the end of the
  // line it opened on leaves its opener ("{" or "(*") at that line's end, and
  // a line that starts inside a directive or IDE marker starts with its
  // opener, so that a line which leaves a comment open, or whose text belongs
  // to a directive, differs from one that does not.
  bool showOpenComments = false;
  // Off for tests and fuzz targets: every line goes byte event by byte event,
  // without the one-step path for usual lines, so the two can be compared.
  bool quickLines = true;
};

// When noting causes, the filter notes each "//" that the default remover
// would cut at although this reading starts no comment there: inside a
// quoted string, and inside a comment, directive or IDE marker whose closer
// follows on the same line.
std::unique_ptr<LiteralFilter> makePascalFilter(const PascalReading& reading);

}  // namespace mcuclean
