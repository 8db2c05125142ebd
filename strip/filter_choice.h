// What a conversion runs, from its Options: the one place that turns the
// options into the filter, the comment reader and the report of a run.
// convert() only runs them over files. Internal to the core.
#pragma once

#include <memory>

#include "strip/comment_pieces.h"
#include "strip/filters.h"
#include "strip/literal_filter.h"
#include "strip/options.h"
#include "strip/pascal_reading.h"

namespace mcuclean {

// Whether the run writes the literal-aware output: --literals, or
// --all-comments, which implies it.
bool writesLiterals(const Options& options);

// Whether the comments of inline assembler go as well: with --all-comments,
// for C/C++. They are no C comments: a report compares the C reading without
// them, and the output written beside it has them gone.
bool removesAsmComments(Remover remover, const Options& options);

// The Pascal reading a Delphi run with `options` writes: its mode (delphi
// when none is named), --all-comments and --keep-columns.
PascalReading pascalReadingOf(const Options& options);

// The literal-aware filter of `remover` (see LiteralFilter for quickLines).
// keepColumns (C/C++ and Delphi): a removed comment that closes on its line
// leaves one blank per byte, so every later byte keeps its column.
// asmComments (C/C++): the comments of inline assembler go too.
// trigraphs (C/C++): "??/" is a backslash, as where trigraphs are replaced.
std::unique_ptr<LiteralFilter> makeLiteralFilter(Remover remover, bool quickLines = true,
                                                 bool keepColumns = false,
                                                 bool asmComments = false, bool trigraphs = false);

// The literal-aware reading a conversion with `options` writes (Delphi's
// with its mode, --all-comments and --keep-columns; for C/C++ --all-comments
// also reads inline assembler's comments), as a comment reader.
std::unique_ptr<LiteralFilter> makeLiteralReader(Remover remover, const Options& options);

// The reader of where comments lie that a run keeping comments without a
// report reads its lines with: the literal-aware one when the run writes it,
// else the default one.
std::unique_ptr<CommentReader> makeCommentReaderFor(Remover remover, const Options& options);

// The filter a Delphi conversion with `options` uses once any literal-aware
// option is set; without options.pascalMode it reads as in delphi mode. With
// options.onWarning it writes the default output (or the one `literals` /
// `allComments` ask for) and calls onWarning for every line where the
// compiler reads the default output differently from the source: both are
// read as the Pascal reading does with their comments removed, and a line is
// reported when the two readings differ once blank runs are one space and
// both ends trimmed. The warning names the first "//" noted on the line, or
// for a line that differs only because of an earlier one (a closer cut off
// there), the last earlier one. Without options.pascalMode the lines are read
// both where comments nest and where they do not (see
// makeEitherNestingReport).
std::unique_ptr<LineFilter> makePascalFilterFor(const Options& options);

// The filter a conversion with `options` uses when it keeps no comments: the
// default one, the literal-aware one (options.literals), or, when
// options.onWarning is set, the reporting filter over both, writing what
// `literals` asks for.
std::unique_ptr<LineFilter> makeFilterFor(Remover remover, const Options& options);

}  // namespace mcuclean
