#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strip/line_comparer.h"
#include "strip/pascal_reading.h"
#include "strip/pascal_report.h"

namespace mcuclean {

namespace {

// Two reports over the same lines, one reading where comments do not nest and
// one where they do, for a file whose mode nobody named: a Free Pascal build
// without -M reads it nested, a Delphi build does not. The first writes the
// output; the second's is made only to be read. Each report has named every
// line of a call once the call returns, so their warnings are merged call by
// call, in line order.
class EitherNestingReport final : public LineFilter {
 public:
  EitherNestingReport(std::unique_ptr<LineFilter> textual, std::unique_ptr<LineFilter> written,
                      std::function<void(const Warning&)> onWarning, bool twoThreads,
                      std::unique_ptr<LineFilter> nestedTextual)
      : onWarning_(std::move(onWarning)),
        flat_(makePascalReport(std::move(textual), std::move(written), PascalMode::Delphi,
                               collectInto(flatWarnings_), true, twoThreads)),
        nested_(makePascalReport(
            nestedTextual ? std::move(nestedTextual) : makeLineFilter(Remover::Delphi), nullptr,
            PascalMode::Fpc, collectInto(nestedWarnings_), true, twoThreads)) {}

  void reset() override {
    flat_->reset();
    nested_->reset();
    nestedNeeded_ = true;
    flatWarnings_.clear();
    nestedWarnings_.clear();
  }

  // The nested reading goes first and lets its output go, so that a long
  // line's two outputs are never held at once.
  void filterLine(std::string_view extended, std::string& output) override {
    if (nestedNeeded_) {
      nested_->filterLine(extended, unread_);
      releaseIfLarge(unread_);
    }
    flat_->filterLine(extended, output);
    if (nestedNeeded_) mergeWarnings();
  }

  // The nested reading's output goes where the written one goes next, so
  // that a piece's output needs no room of its own.
  char* filterLines(std::string_view raw, char* out) override {
    if (nestedNeeded_) nested_->filterLines(raw, out);
    char* const end = flat_->filterLines(raw, out);
    if (nestedNeeded_) mergeWarnings();
    return end;
  }

 private:
  std::function<void(const Warning&)> collectInto(std::vector<Warning>& warnings) {
    return [this, &warnings](const Warning& warning) {
      if (nestedNeeded_) {
        warnings.push_back(warning);
      } else {
        onWarning_(warning);
      }
    };
  }

  // A line both readings report is named as the reading where comments do not
  // nest names it; a line only one reports says which.
  void mergeWarnings() {
    size_t i = 0, j = 0;
    while (i < flatWarnings_.size() || j < nestedWarnings_.size()) {
      const bool flat =
          i < flatWarnings_.size() &&
          (j == nestedWarnings_.size() || flatWarnings_[i].line <= nestedWarnings_[j].line);
      const bool nested =
          j < nestedWarnings_.size() &&
          (i == flatWarnings_.size() || nestedWarnings_[j].line <= flatWarnings_[i].line);
      if (flat && nested) {
        onWarning_(flatWarnings_[i++]);
        ++j;
      } else if (flat) {
        Warning& warning = flatWarnings_[i++];
        warning.text += kOnlyFlat;
        onWarning_(warning);
      } else {
        Warning& warning = nestedWarnings_[j++];
        warning.text += kOnlyNested;
        onWarning_(warning);
      }
    }
    flatWarnings_.clear();
    nestedWarnings_.clear();
    if (reportsStandAlike(*flat_, *nested_)) nestedNeeded_ = false;
  }

  static constexpr std::string_view kOnlyFlat =
      " (in the modes where comments do not nest: delphi, tp, macpas, iso)";
  static constexpr std::string_view kOnlyNested =
      " (in the modes where comments nest: fpc, objfpc)";

  const std::function<void(const Warning&)> onWarning_;
  std::vector<Warning> flatWarnings_, nestedWarnings_;
  std::unique_ptr<LineFilter> flat_;
  std::unique_ptr<LineFilter> nested_;
  bool nestedNeeded_ = true;  // until the two reports stand alike
  std::string unread_;
};

}  // namespace

std::unique_ptr<LineFilter> makeEitherNestingReport(std::unique_ptr<LineFilter> textual,
                                                    std::unique_ptr<LineFilter> written,
                                                    std::function<void(const Warning&)> onWarning,
                                                    bool twoThreads,
                                                    std::unique_ptr<LineFilter> nestedTextual) {
  return std::make_unique<EitherNestingReport>(std::move(textual), std::move(written),
                                               std::move(onWarning), twoThreads,
                                               std::move(nestedTextual));
}

}  // namespace mcuclean
