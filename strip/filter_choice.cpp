/*
 * Turns a run's options into the objects that read and filter its lines. Two questions decide most
 * of it: whether literal-aware output is written, and whether warnings are wanted. Without either,
 * the default filter runs alone; with warnings, the default and literal-aware filters are both
 * built and handed to a report. Delphi takes its own path once either applies, because its reading
 * also carries a mode and comment removal.
 */
#include "strip/filter_choice.h"

#include <memory>
#include <utility>

#include "strip/cpp_literal_filter.h"
#include "strip/pascal_report.h"
#include "strip/quote_filter.h"
#include "strip/warning_report.h"

namespace mcuclean {

bool writesLiterals(const Options& options) { return options.literals || options.allComments; }

bool removesAsmComments(Remover remover, const Options& options) {
  return remover == Remover::Cpp && options.allComments;
}

PascalReading pascalReadingOf(const Options& options) {
  PascalReading reading;
  reading.mode = options.pascalMode.value_or(PascalMode::Delphi);
  reading.removeComments = options.allComments;
  reading.keepColumns = options.keepColumns;
  return reading;
}

// For Delphi, asmComments and trigraphs have no effect, and the mode and comment removal keep
// PascalReading's defaults.
std::unique_ptr<LiteralFilter> makeLiteralFilter(Remover remover, bool quickLines, bool keepColumns,
                                                 bool asmComments, bool trigraphs) {
  switch (remover) {
    case Remover::A51:
      return makeA51LiteralFilter(quickLines);
    case Remover::Delphi: {
      PascalReading reading;
      reading.keepColumns = keepColumns;
      reading.quickLines = quickLines;
      return makePascalFilter(reading);
    }
    case Remover::Cpp:
      return makeCppLiteralFilter(quickLines, keepColumns, asmComments, trigraphs);
  }
  return nullptr;
}

std::unique_ptr<LiteralFilter> makeLiteralReader(Remover remover, const Options& options) {
  // Built from the options directly, since makeLiteralFilter has no parameter for the Pascal mode
  // or for removing comments.
  if (remover == Remover::Delphi) return makePascalFilter(pascalReadingOf(options));
  return makeLiteralFilter(remover, true, options.keepColumns, options.allComments,
                           options.trigraphs);
}

std::unique_ptr<CommentReader> makeCommentReaderFor(Remover remover, const Options& options) {
  if (writesLiterals(options)) return makeLiteralReader(remover, options);
  return makeCommentReader(remover);
}

std::unique_ptr<LineFilter> makePascalFilterFor(const Options& options) {
  const PascalReading reading = pascalReadingOf(options);
  const bool literal = writesLiterals(options);
  if (!options.onWarning) {
    if (literal) return makePascalFilter(reading);
    return makeLineFilter(Remover::Delphi);
  }
  // Asks the options, not reading.mode, where a missing mode has already become Delphi.
  if (!options.pascalMode) {
    return makeEitherNestingReport(makeLineFilter(Remover::Delphi),
                                   literal ? makePascalFilter(reading) : nullptr, options.onWarning,
                                   options.warnOnTwoThreads);
  }
  return makePascalReport(makeLineFilter(Remover::Delphi),
                          literal ? makePascalFilter(reading) : nullptr, reading.mode,
                          options.onWarning, true, options.warnOnTwoThreads);
}

std::unique_ptr<LineFilter> makeFilterFor(Remover remover, const Options& options) {
  const bool literals = writesLiterals(options);
  // A Delphi run with neither falls through to the plain line filter at the end.
  if (remover == Remover::Delphi && (literals || options.onWarning))
    return makePascalFilterFor(options);
  const bool asmComments = removesAsmComments(remover, options);
  if (options.onWarning) {
    std::unique_ptr<LineFilter> report = makeReportingFilter(
        makeLineFilter(remover),
        makeLiteralFilter(remover, true, options.keepColumns, false, options.trigraphs), literals,
        options.onWarning, options.warnOnTwoThreads);
    // With onWarning and allComments, C/C++ goes past this line; A51 returns here, its report
    // already writing the literal-aware output.
    if (!asmComments) return report;
    return makeReportBeside(
        std::move(report),
        makeLiteralFilter(remover, true, options.keepColumns, true, options.trigraphs));
  }
  if (literals)
    return makeLiteralFilter(remover, true, options.keepColumns, asmComments, options.trigraphs);
  return makeLineFilter(remover);
}

}  // namespace mcuclean
