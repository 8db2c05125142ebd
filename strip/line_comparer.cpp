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
// outputs is the same: eight bytes are held against eight at a time.
size_t commonPrefix(std::string_view a, std::string_view b) {
  const size_t size = std::min(a.size(), b.size());
  size_t i = 0;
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

}  // namespace

bool sameOnceBlanksCollapsed(std::string_view a, std::string_view b) {
  if (a == b) return true;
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
  earlier_.reset();
}

void LineComparer::compareLine(std::string_view textual, std::string_view literal,
                               const std::vector<Cause>& causes) {
  compareLine(textual, literal, causes, 0);
}

void LineComparer::compareLines(std::string_view textual, std::string_view literal,
                                const std::vector<Cause>& causes) {
  size_t next = 0;
  for (;;) {
    // Most lines come out the same both ways: all of them up to the line
    // where the outputs first part are passed over at once.
    const size_t common = commonPrefix(textual, literal);
    const void* lf = memrchr(textual.data(), '\n', common);
    const size_t same = lf ? static_cast<const char*>(lf) - textual.data() + 1 : 0;
    if (same > 0) {
      next = passOverLines(std::count(textual.data(), textual.data() + same, '\n'), causes, next);
      textual.remove_prefix(same);
      literal.remove_prefix(same);
    }
    const size_t a = textual.find('\r');
    const size_t b = literal.find('\r');
    if (a == std::string_view::npos || b == std::string_view::npos) break;
    next = compareLine(textual.substr(0, a), literal.substr(0, b), causes, next);
    textual.remove_prefix(a + 2);
    literal.remove_prefix(b + 2);
  }
}

size_t LineComparer::passOverLines(size_t count, const std::vector<Cause>& causes, size_t next) {
  lines_ += count;
  size_t reported = lines_;  // a line whose cause standing alone is reported
  for (; next < causes.size() && causes[next].line < lines_; ++next) {
    const Cause& cause = causes[next];
    if (!cause.standsAlone) {
      earlier_ = cause;
    } else if (cause.line != reported) {
      reported = cause.line;
      report(cause.line, cause.column, cause.text);
    }
  }
  return next;
}

void LineComparer::report(size_t line, size_t column, std::string text) {
  Warning warning;
  warning.line = line + 1;
  warning.column = column;
  warning.text = std::move(text);
  onWarning_(warning);
}

// Compares the line numbered lines_ (from 0), reports it when it differs,
// and returns the index of the first cause of a later line.
size_t LineComparer::compareLine(std::string_view textual, std::string_view literal,
                                 const std::vector<Cause>& causes, size_t next) {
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
    earlier_ = cause;
  }
  if (sameOnceBlanksCollapsed(textual, literal)) {
    if (alone) report(line, alone->column, alone->text);
    return next;
  }
  if (!own) own = alone;
  if (own) {
    report(line, own->column, own->text);
  } else if (earlier_) {
    report(line, 1,
           "follows from line " + std::to_string(earlier_->line + 1) + ", column " +
               std::to_string(earlier_->column) + ": " + earlier_->text);
  } else {
    report(line, 1, unexplained_);
  }
  return next;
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
