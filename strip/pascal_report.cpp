#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strip/pascal_reading.h"

namespace mcuclean {

namespace {

// Writes one filter's output and compares, line by line, what the compiler
// reads in the source with what it reads in the default output: both go
// through the Pascal reading with comments removed, so that a closer the
// default remover cut off shows on every line it swallows.
class PascalReport final : public LineFilter {
 public:
  PascalReport(std::unique_ptr<LineFilter> textual, std::unique_ptr<LineFilter> written,
               PascalMode mode, std::function<void(const Warning&)> onWarning)
      : textual_(std::move(textual)),
        written_(std::move(written)),
        sourceView_(makePascalFilter({mode, true, false, true})),
        textualView_(makePascalFilter({mode, true, false, true})),
        onWarning_(std::move(onWarning)) {
    sourceView_->noteCauses(true);
  }

  void reset() override {
    textual_->reset();
    if (written_) written_->reset();
    sourceView_->reset();
    sourceView_->takeCauses();
    textualView_->reset();
    lines_ = 0;
    earlier_.reset();
  }

  // A long line's texts are let go as soon as they are used: where another
  // output is written, at most two of them are held at once.
  void filterLine(std::string_view extended, std::string& output) override {
    std::string& textual = written_ ? textualLine_ : output;
    textual_->filterLine(extended, textual);
    textual.push_back(' ');
    textualView_->filterLine(textual, textualViewLine_);
    textual.pop_back();
    releaseIfLarge(textualLine_);
    sourceView_->filterLine(extended, sourceViewLine_);
    const std::vector<Cause> causes = sourceView_->takeCauses();
    compareLine(textualViewLine_, sourceViewLine_, causes, 0);
    releaseIfLarge(textualViewLine_);
    releaseIfLarge(sourceViewLine_);
    if (written_) written_->filterLine(extended, output);
  }

  char* filterLines(std::string_view raw, char* out) override {
    const size_t room = tightBulkOutput(raw);
    if (textualBuffer_.size() < room) textualBuffer_.resize(room);
    if (sourceViewBuffer_.size() < room) sourceViewBuffer_.resize(room);
    char* const textual = written_ ? textualBuffer_.data() : out;
    const char* textualEnd = textual_->filterLines(raw, textual);
    const std::string_view textualLines(textual, textualEnd - textual);
    const char* sourceViewEnd = sourceView_->filterLines(raw, sourceViewBuffer_.data());
    const size_t viewRoom = tightBulkOutput(textualLines);
    if (textualViewBuffer_.size() < viewRoom) textualViewBuffer_.resize(viewRoom);
    const char* textualViewEnd = textualView_->filterLines(textualLines, textualViewBuffer_.data());
    const std::vector<Cause> causes = sourceView_->takeCauses();
    std::string_view a(textualViewBuffer_.data(), textualViewEnd - textualViewBuffer_.data());
    std::string_view b(sourceViewBuffer_.data(), sourceViewEnd - sourceViewBuffer_.data());
    size_t next = 0;
    // Outputs hold no CR or LF of their own: every line ends at its CR LF.
    for (;;) {
      const size_t x = a.find('\r');
      const size_t y = b.find('\r');
      if (x == std::string_view::npos || y == std::string_view::npos) break;
      next = compareLine(a.substr(0, x), b.substr(0, y), causes, next);
      a.remove_prefix(x + 2);
      b.remove_prefix(y + 2);
    }
    return written_ ? written_->filterLines(raw, out) : const_cast<char*>(textualEnd);
  }

 private:
  // A long line's text is let go once used, so that it is not held while the
  // next one is made.
  static void releaseIfLarge(std::string& text) {
    if (text.capacity() > kLargeText) std::string().swap(text);
  }
  static constexpr size_t kLargeText = size_t{1} << 20;

  // Compares the line numbered lines_ (from 0), reports it when it differs,
  // and returns the index of the first cause of a later line.
  size_t compareLine(std::string_view textual, std::string_view source,
                     const std::vector<Cause>& causes, size_t next) {
    const size_t line = lines_++;
    const Cause* own = nullptr;
    for (; next < causes.size() && causes[next].line <= line; ++next) {
      if (causes[next].line == line && !own) own = &causes[next];
      earlier_ = causes[next];
    }
    if (sameOnceBlanksCollapsed(textual, source)) return next;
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
      warning.text = "the line reads differently when comments and quotes are taken into account";
    }
    onWarning_(warning);
    return next;
  }

  std::unique_ptr<LineFilter> textual_;
  std::unique_ptr<LineFilter> written_;  // null when the default output is written
  std::unique_ptr<LiteralFilter> sourceView_;
  std::unique_ptr<LiteralFilter> textualView_;
  const std::function<void(const Warning&)> onWarning_;
  size_t lines_ = 0;
  std::optional<Cause> earlier_;
  std::string textualLine_, sourceViewLine_, textualViewLine_;
  std::vector<char> textualBuffer_, sourceViewBuffer_, textualViewBuffer_;
};

}  // namespace

std::unique_ptr<LineFilter> makePascalFilterFor(const Options& options) {
  const PascalReading reading{options.pascalMode, options.allComments, options.keepColumns};
  const bool literal = options.literals || options.allComments;
  if (!options.onWarning) {
    if (literal) return makePascalFilter(reading);
    return makeLineFilter(Remover::Delphi);
  }
  return makePascalReport(makeLineFilter(Remover::Delphi),
                          literal ? makePascalFilter(reading) : nullptr, options.pascalMode,
                          options.onWarning);
}

std::unique_ptr<LineFilter> makePascalReport(std::unique_ptr<LineFilter> textual,
                                             std::unique_ptr<LineFilter> written, PascalMode mode,
                                             std::function<void(const Warning&)> onWarning) {
  return std::make_unique<PascalReport>(std::move(textual), std::move(written), mode,
                                        std::move(onWarning));
}

}  // namespace mcuclean
