#include "strip/warning_report.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "strip/side_thread.h"

namespace mcuclean {

namespace {

// Runs the default and the literal-aware filter side by side and reports the
// lines whose outputs differ in more than blanks.
class ReportingFilter final : public LineFilter {
 public:
  ReportingFilter(std::unique_ptr<LineFilter> textual, std::unique_ptr<LiteralFilter> literal,
                  bool writeLiterals, std::function<void(const Warning&)> onWarning,
                  bool twoThreads)
      : textual_(std::move(textual)),
        literal_(std::move(literal)),
        writeLiterals_(writeLiterals),
        comparer_(std::move(onWarning),
                  "the line reads differently when quotes are taken into account"),
        side_(twoThreads, [this] { sideEnd_ = textual_->filterLines(sideRaw_, sideOut_); }) {
    literal_->noteCauses(true);
  }

  void reset() override {
    textual_->reset();
    literal_->reset();
    literal_->takeCauses();
    comparer_.reset();
  }

  void filterLine(std::string_view extended, std::string& output) override {
    textual_->filterLine(extended, textualLine_);
    literal_->filterLine(extended, literalLine_);
    comparer_.compareLine(textualLine_, literalLine_, literal_->takeCauses());
    output.swap(writeLiterals_ ? literalLine_ : textualLine_);
    releaseIfLarge(textualLine_);
    releaseIfLarge(literalLine_);
  }

  char* filterLines(std::string_view raw, char* out) override {
    const size_t room = tightBulkOutput(raw);
    if (other_.size() < room) other_.resize(room);
    char* const textual = writeLiterals_ ? other_.data() : out;
    char* const literal = writeLiterals_ ? out : other_.data();
    sideRaw_ = raw;
    sideOut_ = textual;
    const char* literalEnd = nullptr;
    side_.run(raw.size() >= kWorthASideThread,
              [&] { literalEnd = literal_->filterLines(raw, literal); });
    const char* textualEnd = sideEnd_;
    comparer_.compareLines(std::string_view(textual, textualEnd - textual),
                           std::string_view(literal, literalEnd - literal), literal_->takeCauses());
    releaseIfLarge(other_);
    return writeLiterals_ ? out + (literalEnd - literal) : out + (textualEnd - textual);
  }

 private:
  std::unique_ptr<LineFilter> textual_;
  std::unique_ptr<LiteralFilter> literal_;
  const bool writeLiterals_;
  LineComparer comparer_;
  std::string textualLine_, literalLine_;
  std::vector<char> other_;
  // What textual_ reads in bulk, on the side thread where there is one.
  std::string_view sideRaw_;
  char* sideOut_ = nullptr;
  const char* sideEnd_ = nullptr;
  SideThread side_;  // last: stopped before the rest goes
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
                                                std::function<void(const Warning&)> onWarning,
                                                bool twoThreads) {
  return std::make_unique<ReportingFilter>(std::move(textual), std::move(literal), writeLiterals,
                                           std::move(onWarning), twoThreads);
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

  // What the report writes is let go before the output is made, so that a
  // long line's two texts are not held at once.
  void filterLine(std::string_view extended, std::string& output) override {
    report_->filterLine(extended, reported_);
    releaseIfLarge(reported_);
    written_->filterLine(extended, output);
  }

  char* filterLines(std::string_view raw, char* out) override {
    const size_t room = tightBulkOutput(raw);
    if (reportedLines_.size() < room) reportedLines_.resize(room);
    report_->filterLines(raw, reportedLines_.data());
    releaseIfLarge(reportedLines_);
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
