#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strip/pascal_reading.h"
#include "strip/side_thread.h"

namespace mcuclean {

namespace {

// Writes one filter's output and compares, line by line, what the compiler
// reads in the source with what it reads in the default output: both go
// through the Pascal reading with comments removed, so that a closer the
// default remover cut off shows on every line it swallows.
class PascalReport final : public LineFilter {
 public:
  PascalReport(std::unique_ptr<LineFilter> textual, std::unique_ptr<LineFilter> written,
               PascalMode mode, std::function<void(const Warning&)> onWarning, bool textualAgain,
               bool twoThreads)
      : textual_(std::move(textual)),
        written_(std::move(written)),
        textualAgain_(textualAgain && !written_),
        sourceView_(makePascalFilter({mode, true, false, true})),
        textualView_(makePascalFilter({mode, true, false, true})),
        comparer_(std::move(onWarning),
                  "the line reads differently when comments and quotes are taken into account"),
        side_(twoThreads, [this] { readDefaultOutput(); }) {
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

  // The default output and its reading can go on the side thread while the
  // source is read here; a long line's are not, as its texts would then all
  // be held at once.
  char* filterLines(std::string_view raw, char* out) override {
    const bool large = raw.size() > kLargeLine;
    const bool again = textualAgain_ && large;
    char* textual = out;
    if (written_ || again) {
      const size_t room = tightBulkOutput(raw);
      if (textualBuffer_.size() < room) textualBuffer_.resize(room);
      textual = textualBuffer_.data();
    }
    sideRaw_ = raw;
    sideOut_ = textual;
    const char* sourceViewEnd = nullptr;
    side_.run(!large && raw.size() >= kWorthASideThread, [&] {
      const size_t room = tightBulkOutput(raw);
      if (sourceViewBuffer_.size() < room) sourceViewBuffer_.resize(room);
      sourceViewEnd = sourceView_->filterLines(raw, sourceViewBuffer_.data());
    });
    comparer_.compareLines(
        std::string_view(textualViewBuffer_.data(), sideViewEnd_ - textualViewBuffer_.data()),
        std::string_view(sourceViewBuffer_.data(), sourceViewEnd - sourceViewBuffer_.data()),
        sourceView_->takeCauses());
    releaseIfLarge(textualViewBuffer_);
    releaseIfLarge(sourceViewBuffer_);
    if (written_) return written_->filterLines(raw, out);
    if (again) return textual_->filterLines(raw, out);
    return const_cast<char*>(sideEnd_);
  }

 private:
  // The default output of sideRaw_ into sideOut_, then its reading; the
  // output is let go once read when it is not the one written.
  void readDefaultOutput() {
    sideEnd_ = textual_->filterLines(sideRaw_, sideOut_);
    const std::string_view textualLines(sideOut_, sideEnd_ - sideOut_);
    const size_t room = tightBulkOutput(textualLines);
    if (textualViewBuffer_.size() < room) textualViewBuffer_.resize(room);
    sideViewEnd_ = textualView_->filterLines(textualLines, textualViewBuffer_.data());
    releaseIfLarge(textualBuffer_);
  }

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
  std::string_view sideRaw_;
  char* sideOut_ = nullptr;
  const char* sideEnd_ = nullptr;
  const char* sideViewEnd_ = nullptr;
  SideThread side_;  // last: stopped before the rest goes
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
                          options.onWarning, true, options.warnOnTwoThreads);
}

std::unique_ptr<LineFilter> makePascalReport(std::unique_ptr<LineFilter> textual,
                                             std::unique_ptr<LineFilter> written, PascalMode mode,
                                             std::function<void(const Warning&)> onWarning,
                                             bool textualAgain, bool twoThreads) {
  return std::make_unique<PascalReport>(std::move(textual), std::move(written), mode,
                                        std::move(onWarning), textualAgain, twoThreads);
}

}  // namespace mcuclean
