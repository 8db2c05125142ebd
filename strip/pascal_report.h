// The Delphi remover's --warn report: the default output and the source both
// read the way the compiler reads them, and compared line by line. Internal
// to the core.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "strip/filters.h"
#include "strip/pascal_mode.h"
#include "strip/warning.h"
#include "strip/warning_report.h"

namespace mcuclean {

// The Delphi remover's --warn report (see makePascalFilterFor in
// "strip/filter_choice.h") over given filters: `textual` gives the
// default output that is compared, `written` what is written (the default
// output when null); both take every line in order. With `textualAgain`,
// `textual` carries nothing from one line to the next: where the default
// output is written a long line goes through it twice, once to be compared
// and once to be written, so that its output is not held beside both
// readings, and every other bulk piece goes in sections of whole lines of
// about `sectionBytes`, whose default output is read only where the source's
// reading meets a "//" it takes for no marker, a NUL lies, or the two
// readings do not stand alike at the section's start. With `twoThreads`, the
// default output of a bulk piece is made (and, without `textualAgain`, read)
// on a thread of its own while the source is read on the caller's.
std::unique_ptr<LineFilter> makePascalReport(std::unique_ptr<LineFilter> textual,
                                             std::unique_ptr<LineFilter> written, PascalMode mode,
                                             std::function<void(const Warning&)> onWarning,
                                             bool textualAgain = false, bool twoThreads = false,
                                             size_t sectionBytes = kReportSectionBytes);

// Whether two reports of makePascalReport over the same lines so far stand
// alike in both their readings, so that they report alike from here on.
bool reportsStandAlike(const LineFilter& a, const LineFilter& b);

// Two reports of makePascalReport over the same lines, for a file whose mode
// nobody named: one in the delphi mode, which writes `written` (the default
// output when null), and one in the fpc mode, where comments nest, which
// writes nothing. A line both report is reported once, as the first names
// it; a line only one reports ends its text in which modes read it so. Once
// the two stand alike (the file named its mode, or switched nesting, and
// both stand in code), the second is no longer needed and reads no more.
// The second takes its default output from `nestedTextual`, which gives the
// same as `textual` (the default remover when null).
std::unique_ptr<LineFilter> makeEitherNestingReport(
    std::unique_ptr<LineFilter> textual, std::unique_ptr<LineFilter> written,
    std::function<void(const Warning&)> onWarning, bool twoThreads = false,
    std::unique_ptr<LineFilter> nestedTextual = nullptr);

}  // namespace mcuclean
