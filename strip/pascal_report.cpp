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
               PascalMode mode, std::function<void(const Warning&)> onWarning, bool textualAgain)
      : textual_(std::move(textual)),
        written_(std::move(written)),
        textualAgain_(textualAgain && !written_),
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

  // A long line's texts are let go as soon as they are used, and the output
  // written is made once they are gone (where the default output is written,
  // by a second pass when textual_ allows it): at most two of them are held
  // at once.
  void filterLine(std::string_view extended, std::string& output) override {
    const bool again = textualAgain_ && extended.size() > kLargeLine;
    std::string& textual = written_ || again ? textualLine_ : output;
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
    if (again) textual_->filterLine(extended, output);
  }

  char* filterLines(std::string_view raw, char* out) override {
    const bool again = textualAgain_ && raw.size() > kLargeLine;
    char* textual = out;
    if (written_ || again) {
      const size_t room = tightBulkOutput(raw);
      if (textualBuffer_.size() < room) textualBuffer_.resize(room);
      textual = textualBuffer_.data();
    }
    const char* textualEnd = textual_->filterLines(raw, textual);
    const std::string_view textualLines(textual, textualEnd - textual);
    const size_t viewRoom = tightBulkOutput(textualLines);
    if (textualViewBuffer_.size() < viewRoom) textualViewBuffer_.resize(viewRoom);
    const char* textualViewEnd = textualView_->filterLines(textualLines, textualViewBuffer_.data());
    releaseIfLarge(textualBuffer_);
    const size_t sourceRoom = tightBulkOutput(raw);
    if (sourceViewBuffer_.size() < sourceRoom) sourceViewBuffer_.resize(sourceRoom);
    const char* sourceViewEnd = sourceView_->filterLines(raw, sourceViewBuffer_.data());
    comparer_.compareLines(
        std::string_view(textualViewBuffer_.data(), textualViewEnd - textualViewBuffer_.data()),
        std::string_view(sourceViewBuffer_.data(), sourceViewEnd - sourceViewBuffer_.data()),
        sourceView_->takeCauses());
    releaseIfLarge(textualViewBuffer_);
    releaseIfLarge(sourceViewBuffer_);
    if (written_) return written_->filterLines(raw, out);
    if (again) return textual_->filterLines(raw, out);
    return const_cast<char*>(textualEnd);
  }

 private:
  std::unique_ptr<LineFilter> textual_;
  std::unique_ptr<LineFilter> written_;  // null when the default output is written
  const bool textualAgain_;              // a long line goes through textual_ twice
  std::unique_ptr<LiteralFilter> sourceView_;
  std::unique_ptr<LiteralFilter> textualView_;
  LineComparer comparer_;
  std::string textualLine_, sourceViewLine_, textualViewLine_;
  std::vector<char> textualBuffer_, sourceViewBuffer_, textualViewBuffer_;
  // Above this size, holding a line's output costs more than making it twice.
  static constexpr size_t kLargeLine = size_t{1} << 20;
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
                          options.onWarning, true);
}

std::unique_ptr<LineFilter> makePascalReport(std::unique_ptr<LineFilter> textual,
                                             std::unique_ptr<LineFilter> written, PascalMode mode,
                                             std::function<void(const Warning&)> onWarning,
                                             bool textualAgain) {
  return std::make_unique<PascalReport>(std::move(textual), std::move(written), mode,
                                        std::move(onWarning), textualAgain);
}

}  // namespace mcuclean
