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
        comparer_(std::move(onWarning),
                  "the line reads differently when comments and quotes are taken into account") {
    sourceView_->noteCauses(true);
  }

  void reset() override {
    textual_->reset();
    if (written_) written_->reset();
    sourceView_->reset();
    sourceView_->takeCauses();
    textualView_->reset();
    comparer_.reset();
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
    comparer_.compareLine(textualViewLine_, sourceViewLine_, sourceView_->takeCauses());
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
    comparer_.compareLines(
        std::string_view(textualViewBuffer_.data(), textualViewEnd - textualViewBuffer_.data()),
        std::string_view(sourceViewBuffer_.data(), sourceViewEnd - sourceViewBuffer_.data()),
        sourceView_->takeCauses());
    return written_ ? written_->filterLines(raw, out) : const_cast<char*>(textualEnd);
  }

 private:
  std::unique_ptr<LineFilter> textual_;
  std::unique_ptr<LineFilter> written_;  // null when the default output is written
  std::unique_ptr<LiteralFilter> sourceView_;
  std::unique_ptr<LiteralFilter> textualView_;
  LineComparer comparer_;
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
