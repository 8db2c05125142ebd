// What the --warn reports share: holding two readings of the same lines
// against each other and naming, for each line where they part, the cause
// that explains it. Internal to the core.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "strip/literal_filter.h"
#include "strip/warning.h"

namespace mcuclean {

// True when `a` and `b` are the same text once each run of spaces and tabs (and
// VT, FF, CR, LF) is one space and both ends are trimmed.
bool sameOnceBlanksCollapsed(std::string_view a, std::string_view b);

// Compares the lines of two readings in order and calls onWarning for every
// line whose two texts are not sameOnceBlanksCollapsed(), and for every line
// with a cause that stands alone, however its texts compare. The warning's
// line counts from 1 since the start or reset(); its column and text name the
// first cause noted on that line (one that does not stand alone first), or,
// for a line that differs only because of an earlier one, the last earlier
// cause that does not stand alone, at column 1; with no cause at all, the
// text is `unexplained`, at column 1.
class LineComparer {
 public:
  LineComparer(std::function<void(const Warning&)> onWarning, std::string unexplained);

  void reset();
  // The next line, without its CR LF; `causes` are those noted while it was
  // read (their line numbers are the reading's own).
  void compareLine(std::string_view textual, std::string_view literal,
                   std::span<const Cause> causes);
  // The next lines: two bulk outputs of the same raw lines, each line ending
  // in CR LF and holding no CR or LF of its own; `causes` are those noted
  // while they were read, in line order.
  void compareLines(std::string_view textual, std::string_view literal,
                    std::span<const Cause> causes);
  // The next lines, which both readings gave as `output` (bulk, each line
  // ending in CR LF) noting no cause there.
  void passOverSameLines(std::string_view output);
  // The next `count` lines, which both readings read alike noting no cause.
  void passOverSameLines(size_t count);
  // The lines compared or passed over since the start or reset().
  size_t linesCompared() const { return lines_; }

 private:
  size_t compareLine(std::string_view textual, std::string_view literal,
                     std::span<const Cause> causes, size_t next);
  size_t passOverLines(size_t count, std::span<const Cause> causes, size_t next);
  void report(size_t line, size_t column, std::string_view text);
  void walkLines(std::string_view textual, std::string_view literal, std::span<const Cause> causes);
  // Runs `compare` over causes that live only as long as the call.
  template <class Compare>
  void withCauses(Compare compare);
  void keepEarlier();
  const Cause* earlier() const;

  const std::function<void(const Warning&)> onWarning_;
  const std::string unexplained_;
  size_t lines_ = 0;  // lines compared since the start
  // The last cause that does not stand alone: in the causes of the call in
  // hand, else kept from an earlier call.
  const Cause* earlierHere_ = nullptr;
  std::optional<Cause> earlier_;
  // Room used again for each warning and each "follows from" text.
  Warning warning_;
  std::string followsText_;
};

// `raw`, whole lines as a bulk piece holds them, cut into sections of whole
// lines of about `bytes` each: each ends at the last LF within `bytes` of its
// start, or at the first behind them where there is none. Reports read a
// piece section by section so as to compare, or pass over, one while the
// next is read.
void cutIntoSections(std::string_view raw, size_t bytes, std::vector<std::string_view>& sections);

// A long line's text (or a piece's of lines) is let go once it has been used,
// so that it is not held beside the next ones made; a short one keeps its
// room for the next line.
void releaseIfLarge(std::string& text);
void releaseIfLarge(std::vector<char>& text);

}  // namespace mcuclean
