// The --warn report: the default and the literal-aware filter run side by side
// over each line. Internal to the core.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "strip/line_comparer.h"
#include "strip/literal_filter.h"
#include "strip/warning.h"

namespace mcuclean {

// What the report says of a line whose two readings part with no cause noted.
inline constexpr char kReadsDifferentlyWithQuotes[] =
    "the line reads differently when quotes are taken into account";

// A filter that runs `textual` and `literal` on each line, writes the output
// of `literal` when writeLiterals is set and that of `textual` otherwise, and
// calls onWarning for every line whose two outputs differ once every run of
// blanks is one space and both ends are trimmed, and for no other line. The
// warning's line counts from 1 since the start or reset(); its column and text
// name the first cause the literal-aware filter noted on that line, or, for a
// line that differs only because of an earlier one (a block opened by "/*" in
// a string, a spliced comment), the last earlier cause, at column 1.
// With `twoThreads`, `textual` reads a large bulk piece on a thread of its
// own while `literal` reads it on the caller's, in sections of whole lines of
// about `sectionBytes`. When the output of `textual` is written, `textual` is
// a BlockState and `literal` readsAsDefaultWhereQuiet(), `textual` reads
// only the sections where `literal` notes a cause or the two do not stand
// alike, and only on the caller's thread.
inline constexpr size_t kReportSectionBytes = 32 * 1024;
std::unique_ptr<LineFilter> makeReportingFilter(std::unique_ptr<LineFilter> textual,
                                                std::unique_ptr<LiteralFilter> literal,
                                                bool writeLiterals,
                                                std::function<void(const Warning&)> onWarning,
                                                bool twoThreads = false,
                                                size_t sectionBytes = kReportSectionBytes);

// Room filterLines() needs for `raw`, counted closer than maxBulkOutput for a
// large piece: each line gives at most its bytes and " \r\n" in place of its
// LF, a last piece without LF three bytes more than itself.
size_t tightBulkOutput(std::string_view raw);

// `buffer` made to hold tightBulkOutput(raw) bytes, and its start; what it
// held before is not kept. It grows to about what is asked and no further,
// so that the room of an ordinary piece stays below what releaseIfLarge
// lets go and is kept from piece to piece.
char* bulkRoomIn(std::vector<char>& buffer, std::string_view raw);

// A filter that runs `report` over each line for its warnings only and
// writes the output of `written`.
std::unique_ptr<LineFilter> makeReportBeside(std::unique_ptr<LineFilter> report,
                                             std::unique_ptr<LineFilter> written);

}  // namespace mcuclean
