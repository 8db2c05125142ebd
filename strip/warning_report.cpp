#include "strip/warning_report.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "strip/line_shape.h"

namespace mcuclean {

namespace {

// Runs the default and the literal-aware filter side by side and reports the
// lines whose outputs differ in more than blanks.
class ReportingFilter final : public LineFilter {
 public:
  ReportingFilter(std::unique_ptr<LineFilter> textual, std::unique_ptr<LiteralFilter> literal,
                  bool writeLiterals, std::function<void(const Warning&)> onWarning)
      : textual_(std::move(textual)),
        literal_(std::move(literal)),
        writeLiterals_(writeLiterals),
        onWarning_(std::move(onWarning)) {
    literal_->noteCauses(true);
  }

  void reset() override {
    textual_->reset();
    literal_->reset();
    literal_->takeCauses();
    lines_ = 0;
    earlier_.reset();
  }

  void filterLine(std::string_view extended, std::string& output) override {
    textual_->filterLine(extended, textualLine_);
    literal_->filterLine(extended, literalLine_);
    const std::vector<Cause> causes = literal_->takeCauses();
    compareLine(textualLine_, literalLine_, causes, 0);
    output.swap(writeLiterals_ ? literalLine_ : textualLine_);
    releaseIfLarge(textualLine_);
    releaseIfLarge(literalLine_);
  }

  char* filterLines(std::string_view raw, char* out) override {
    const size_t room = tightBulkOutput(raw);
    if (other_.size() < room) other_.resize(room);
    char* const textual = writeLiterals_ ? other_.data() : out;
    char* const literal = writeLiterals_ ? out : other_.data();
    const char* textualEnd = textual_->filterLines(raw, textual);
    const char* literalEnd = literal_->filterLines(raw, literal);
    const std::vector<Cause> causes = literal_->takeCauses();
    std::string_view textualLines(textual, textualEnd - textual);
    std::string_view literalLines(literal, literalEnd - literal);
    size_t next = 0;
    // Outputs hold no CR or LF of their own: every line ends at its CR LF.
    for (;;) {
      // Most lines come out the same both ways: all of them up to where the
      // outputs first part are passed over at once.
      const size_t same = wholeLinesInCommon(textualLines, literalLines);
      if (same > 0) {
        next = passOverLines(std::count(textualLines.data(), textualLines.data() + same, '\n'),
                             causes, next);
        textualLines.remove_prefix(same);
        literalLines.remove_prefix(same);
      }
      const size_t a = textualLines.find('\r');
      const size_t b = literalLines.find('\r');
      if (a == std::string_view::npos || b == std::string_view::npos) break;
      next = compareLine(textualLines.substr(0, a), literalLines.substr(0, b), causes, next);
      textualLines.remove_prefix(a + 2);
      literalLines.remove_prefix(b + 2);
    }
    return writeLiterals_ ? out + (literalEnd - literal) : out + (textualEnd - textual);
  }

 private:
  // A long line's texts are let go once used, so that they are not held
  // beside the next ones the caller makes.
  static void releaseIfLarge(std::string& text) {
    if (text.capacity() > kLargeText) std::string().swap(text);
  }
  static constexpr size_t kLargeText = size_t{1} << 20;

  // The bytes of the whole lines (each ending in LF) that begin both texts.
  static size_t wholeLinesInCommon(std::string_view a, std::string_view b) {
    const size_t size = std::min(a.size(), b.size());
    size_t same = 0;
    while (same + 64 <= size && std::memcmp(a.data() + same, b.data() + same, 64) == 0) same += 64;
    while (same < size && a[same] == b[same]) ++same;
    const void* lf = memrchr(a.data(), '\n', same);
    return lf ? static_cast<const char*>(lf) - a.data() + 1 : 0;
  }

  // Moves past `count` lines whose two outputs are equal, as compareLine
  // would, and returns the index of the first cause of a later line.
  size_t passOverLines(size_t count, const std::vector<Cause>& causes, size_t next) {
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

  void report(size_t line, size_t column, std::string text) {
    Warning warning;
    warning.line = line + 1;
    warning.column = column;
    warning.text = std::move(text);
    onWarning_(warning);
  }

  // Compares the line numbered lines_ (from 0), reports it when it differs,
  // and returns the index of the first cause of a later line.
  size_t compareLine(std::string_view textual, std::string_view literal,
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
    Warning warning;
    warning.line = line + 1;
    if (own) {
      warning.column = own->column;
      warning.text = own->text;
    } else if (earlier_) {
      warning.column = 1;
      warning.text = "follows from line " + std::to_string(earlier_->line + 1) + ", column " +
                     std::to_string(earlier_->column) + ": " + earlier_->text;
    } else {
      warning.column = 1;
      warning.text = "the line reads differently when quotes are taken into account";
    }
    onWarning_(warning);
    return next;
  }

  std::unique_ptr<LineFilter> textual_;
  std::unique_ptr<LiteralFilter> literal_;
  const bool writeLiterals_;
  const std::function<void(const Warning&)> onWarning_;
  size_t lines_ = 0;
  std::optional<Cause> earlier_;
  std::string textualLine_, literalLine_;
  std::vector<char> other_;
};

}  // namespace

size_t tightBulkOutput(std::string_view raw) {
  // Counting the lines is worth it only for a large piece, which then needs
  // about its own size and not three times it.
  if (raw.size() < (size_t{1} << 20)) return maxBulkOutput(raw.size());
  const size_t lines = std::count(raw.begin(), raw.end(), '\n');
  return raw.size() + 2 * lines + 3 + kBulkSlack;
}

std::unique_ptr<LineFilter> makeReportingFilter(std::unique_ptr<LineFilter> textual,
                                                std::unique_ptr<LiteralFilter> literal,
                                                bool writeLiterals,
                                                std::function<void(const Warning&)> onWarning) {
  return std::make_unique<ReportingFilter>(std::move(textual), std::move(literal), writeLiterals,
                                           std::move(onWarning));
}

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

namespace {

class ReportBeside final : public LineFilter {
 public:
  ReportBeside(std::unique_ptr<LineFilter> report, std::unique_ptr<LineFilter> written)
      : report_(std::move(report)), written_(std::move(written)) {}

  void reset() override {
    report_->reset();
    written_->reset();
  }

  void filterLine(std::string_view extended, std::string& output) override {
    report_->filterLine(extended, reported_);
    written_->filterLine(extended, output);
  }

  char* filterLines(std::string_view raw, char* out) override {
    const size_t room = maxBulkOutput(raw.size());
    if (reportedLines_.size() < room) reportedLines_.resize(room);
    report_->filterLines(raw, reportedLines_.data());
    return written_->filterLines(raw, out);
  }

 private:
  std::unique_ptr<LineFilter> report_;
  std::unique_ptr<LineFilter> written_;
  std::string reported_;
  std::vector<char> reportedLines_;
};

}  // namespace

std::unique_ptr<LineFilter> makeReportBeside(std::unique_ptr<LineFilter> report,
                                             std::unique_ptr<LineFilter> written) {
  return std::make_unique<ReportBeside>(std::move(report), std::move(written));
}

}  // namespace mcuclean
