#include "strip/line_comparer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "strip/line_shape.h"

namespace mcuclean {

namespace {

bool isCollapsedBlank(char c) { return isBlank(c) || c == '\r' || c == '\n'; }

// The next byte of the collapsed text at or behind `i`: a blank run stands for
// one space, except at either end.
class CollapsedBytes {
 public:
  explicit CollapsedBytes(std::string_view text) : text_(text) { skipBlanks(); }
  bool atEnd() const { return i_ == text_.size(); }
  char take() {
    if (isCollapsedBlank(text_[i_])) {
      skipBlanks();
      return ' ';
    }
    return text_[i_++];
  }

 private:
  void skipBlanks() {
    while (i_ < text_.size() && isCollapsedBlank(text_[i_])) ++i_;
  }
  std::string_view text_;
  size_t i_ = 0;
};

// The length of the longest common prefix of `a` and `b`. Most of two bulk
// outputs is the same: the C library's compare passes over equal stretches,
// and the first difference is found eight bytes at a time in the stretch
// that holds it.
size_t commonPrefix(std::string_view a, std::string_view b) {
  constexpr size_t kStretch = 128;
  const size_t size = std::min(a.size(), b.size());
  size_t i = 0;
  while (i + kStretch <= size && std::memcmp(a.data() + i, b.data() + i, kStretch) == 0)
    i += kStretch;
  for (; i + 8 <= size; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      // The first byte in memory is the low one on a little-endian machine.
      const uint64_t diff = x ^ y;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                 : std::countl_zero(diff);
      return i + static_cast<size_t>(bit) / 8;
    }
  }
  while (i < size && a[i] == b[i]) ++i;
  return i;
}

// A blank of a bulk output line: the CR of its CR LF ends a blank run.
bool isBlankOrCr(char c) { return isBlank(c) || c == '\r'; }

// Where the line holding a[at] starts, given the start of a line at or before it.
size_t startOfLine(std::string_view a, size_t from, size_t at) {
  const void* lf = memrchr(a.data() + from, '\n', at - from);
  return lf ? static_cast<const char*>(lf) - a.data() + 1 : from;
}

// At a[i] != b[j], after bytes that collapse alike since the start of their
// lines: when the blank runs there collapse to the same (a space inside a
// line, nothing at either end of it), moves i and j past them and returns
// true. Each run is taken whole, from its first blank on.
bool blankRunsCollapseAlike(std::string_view a, std::string_view b, size_t& i, size_t& j) {
  if (!isBlankOrCr(a[i]) && !isBlankOrCr(b[j])) return false;
  const auto run = [](std::string_view text, size_t at, size_t& end) {
    size_t begin = at;
    while (begin > 0 && isBlankOrCr(text[begin - 1])) --begin;
    end = at;
    while (end < text.size() && isBlankOrCr(text[end])) ++end;
    const bool atLineStart = begin == 0 || text[begin - 1] == '\n';
    const bool atLineEnd = end == text.size() || text[end] == '\n';
    return end > begin && !atLineStart && !atLineEnd;  // collapses to a space
  };
  size_t endA = 0, endB = 0;
  if (run(a, i, endA) != run(b, j, endB)) return false;
  i = endA;
  j = endB;
  return true;
}

// Whether every byte of `text` collapses to nothing at the end of a line.
bool allCollapsedBlanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), isCollapsedBlank);
}

}  // namespace

bool sameOnceBlanksCollapsed(std::string_view a, std::string_view b) {
  // Up to their first difference both collapse alike. Where neither byte
  // there is a blank, they differ; where one text ends there, the other is
  // the same only if nothing but blanks follows. Only a difference next to
  // a blank run needs the runs taken apart.
  const size_t common = commonPrefix(a, b);
  if (common == a.size()) return allCollapsedBlanks(b.substr(common));
  if (common == b.size()) return allCollapsedBlanks(a.substr(common));
  if (!isCollapsedBlank(a[common]) && !isCollapsedBlank(b[common])) return false;
  // Trailing blanks go first, so that a blank run is always followed by text.
  while (!a.empty() && isCollapsedBlank(a.back())) a.remove_suffix(1);
  while (!b.empty() && isCollapsedBlank(b.back())) b.remove_suffix(1);
  CollapsedBytes x(a), y(b);
  while (!x.atEnd() && !y.atEnd())
    if (x.take() != y.take()) return false;
  return x.atEnd() && y.atEnd();
}

LineComparer::LineComparer(std::function<void(const Warning&)> onWarning, std::string unexplained)
    : onWarning_(std::move(onWarning)), unexplained_(std::move(unexplained)) {}

void LineComparer::reset() {
  lines_ = 0;
  earlierHere_ = nullptr;
  earlier_.reset();
}

template <class Compare>
void LineComparer::withCauses(Compare compare) {
  try {
    compare();
  } catch (...) {
    earlierHere_ = nullptr;  // its vector goes with the failed call
    throw;
  }
  keepEarlier();
}

void LineComparer::compareLine(std::string_view textual, std::string_view literal,
                               std::span<const Cause> causes) {
  withCauses([&] { compareLine(textual, literal, causes, 0); });
}

// The last earlier cause is held by pointer while its vector lives, and
// copied once when the call ends: a file of many warnings has as many causes.
void LineComparer::keepEarlier() {
  if (!earlierHere_) return;
  earlier_ = *earlierHere_;
  earlierHere_ = nullptr;
}

const Cause* LineComparer::earlier() const {
  return earlierHere_ ? earlierHere_ : earlier_ ? &*earlier_ : nullptr;
}

void LineComparer::compareLines(std::string_view textual, std::string_view literal,
                                std::span<const Cause> causes) {
  withCauses([&] { walkLines(textual, literal, causes); });
}

void LineComparer::walkLines(std::string_view textual, std::string_view literal,
                             std::span<const Cause> causes) {
  // Both texts are walked at once: equal bytes, and blank runs that collapse
  // alike, are passed over without a look at their lines; a line is taken
  // apart only where the walk finds it may differ.
  size_t i = 0, j = 0;          // next bytes of textual and literal
  size_t lineA = 0, lineB = 0;  // the starts of the lines that hold them
  size_t next = 0;
  for (;;) {
    const size_t common = commonPrefix(textual.substr(i), literal.substr(j));
    i += common;
    j += common;
    if (i == textual.size() || j == literal.size()) break;
    if (blankRunsCollapseAlike(textual, literal, i, j)) continue;
    const size_t startA = startOfLine(textual, lineA, i);
    const size_t startB = startOfLine(literal, lineB, j);
    next = passOverLines(countLineFeeds(textual.data() + lineA, textual.data() + startA), causes,
                         next);
    lineA = startA;
    lineB = startB;
    const size_t endA = textual.find('\r', startA);
    const size_t endB = literal.find('\r', startB);
    if (endA == std::string_view::npos || endB == std::string_view::npos) break;
    next = compareLine(textual.substr(startA, endA - startA), literal.substr(startB, endB - startB),
                       causes, next);
    // Each line ends in CR LF.
    i = lineA = std::min(endA + 2, textual.size());
    j = lineB = std::min(endB + 2, literal.size());
  }
  passOverLines(countLineFeeds(textual.data() + lineA, textual.data() + i), causes, next);
}

void LineComparer::passOverSameLines(std::string_view output) {
  passOverSameLines(countLineFeeds(output.data(), output.data() + output.size()));
}

void LineComparer::passOverSameLines(size_t count) { lines_ += count; }

size_t LineComparer::passOverLines(size_t count, std::span<const Cause> causes, size_t next) {
  lines_ += count;
  size_t reported = lines_;  // a line whose cause standing alone is reported
  for (; next < causes.size() && causes[next].line < lines_; ++next) {
    const Cause& cause = causes[next];
    if (!cause.standsAlone) {
      earlierHere_ = &cause;
    } else if (cause.line != reported) {
      reported = cause.line;
      report(cause.line, cause.column, cause.text);
    }
  }
  return next;
}

void LineComparer::report(size_t line, size_t column, std::string_view text) {
  warning_.line = line + 1;
  warning_.column = column;
  warning_.text.assign(text);
  onWarning_(warning_);
}

// Compares the line numbered lines_ (from 0), reports it when it differs,
// and returns the index of the first cause of a later line.
size_t LineComparer::compareLine(std::string_view textual, std::string_view literal,
                                 std::span<const Cause> causes, size_t next) {
  const size_t line = lines_++;
  const Cause* own = nullptr;
  const Cause* alone = nullptr;
  for (; next < causes.size() && causes[next].line <= line; ++next) {
    const Cause& cause = causes[next];
    if (cause.standsAlone) {
      if (cause.line == line && !alone) alone = &cause;
      continue;
    }
    if (cause.line == line && !own) own = &cause;
    earlierHere_ = &cause;
  }
  if (sameOnceBlanksCollapsed(textual, literal)) {
    if (alone) report(line, alone->column, alone->text);
    return next;
  }
  if (!own) own = alone;
  if (own) {
    report(line, own->column, own->text);
  } else if (const Cause* earlier = this->earlier()) {
    std::string& text = followsText_;
    text.assign("follows from line ")
        .append(std::to_string(earlier->line + 1))
        .append(", column ")
        .append(std::to_string(earlier->column))
        .append(": ")
        .append(earlier->text);
    report(line, 1, text);
  } else {
    report(line, 1, unexplained_);
  }
  return next;
}

void cutIntoSections(std::string_view raw, size_t bytes, std::vector<std::string_view>& sections) {
  sections.clear();
  while (!raw.empty()) {
    size_t cut = raw.size();
    if (raw.size() > bytes) {
      const void* lf = memrchr(raw.data(), '\n', bytes);
      if (!lf) lf = std::memchr(raw.data() + bytes, '\n', raw.size() - bytes);
      if (lf) cut = static_cast<const char*>(lf) - raw.data() + 1;
    }
    sections.push_back(raw.substr(0, cut));
    raw.remove_prefix(cut);
  }
}

namespace {
constexpr size_t kLargeText = size_t{1} << 20;
}  // namespace

void releaseIfLarge(std::string& text) {
  if (text.capacity() > kLargeText) std::string().swap(text);
}

void releaseIfLarge(std::vector<char>& text) {
  if (text.capacity() > kLargeText) std::vector<char>().swap(text);
}

}  // namespace mcuclean
