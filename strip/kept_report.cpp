#include "strip/kept_report.h"

#include <deque>
#include <functional>
#include <utility>

#include "strip/filter_choice.h"
#include "strip/pascal_report.h"
#include "strip/warning_report.h"

namespace mcuclean {

// What each reading's keeper has decided and the report has not yet taken,
// line by line.
struct KeptReport::Queues {
  std::deque<std::string> extended;  // the lines before the one being added
  std::deque<std::string> textual;
  std::deque<std::string> literal;
  std::deque<std::string> written;  // when written_ is set
  std::deque<KeptSpans> writtenSpans;
  std::deque<KeptSpans> spans;            // of each line in `literal`
  std::deque<std::vector<Cause>> causes;  // noted while each line was read
  std::vector<Cause> reported;            // the causes of the line being reported
};

namespace {

// Stand-ins that hand the report the kept outputs one line at a time.
class QueuedLines final : public LineFilter {
 public:
  explicit QueuedLines(std::deque<std::string>& lines) : lines_(lines) {}
  void filterLine(std::string_view, std::string& output) override {
    output = std::move(lines_.front());
    lines_.pop_front();
  }
  char* filterLines(std::string_view, char* out) override { return out; }

 private:
  std::deque<std::string>& lines_;
};

class QueuedLiteralLines final : public LiteralFilter {
 public:
  QueuedLiteralLines(std::deque<std::string>& lines, std::vector<Cause>& causes)
      : lines_(lines), lineCauses_(causes) {}
  void filterLine(std::string_view, std::string& output) override {
    output = std::move(lines_.front());
    lines_.pop_front();
    causes_ = std::move(lineCauses_);
  }
  char* filterLines(std::string_view, char* out) override { return out; }

 private:
  std::deque<std::string>& lines_;
  std::vector<Cause>& lineCauses_;
};

bool insideAny(const KeptSpans& spans, size_t column) {
  return column >= 1 && spans.holds(column - 1);
}

// The Pascal report notes its causes in a reading of its own.
std::unique_ptr<LiteralFilter> literalReaderFor(Remover remover, const Options& options) {
  std::unique_ptr<LiteralFilter> reader =
      removesAsmComments(remover, options)
          ? makeLiteralFilter(remover, true, options.keepColumns, false, options.trigraphs)
          : makeLiteralReader(remover, options);
  reader->noteCauses(remover != Remover::Delphi);
  // Where the default output is written, the literal-aware one is only
  // compared with it (and so leaves a '/' before a splice in its line).
  reader->leaveOutIdleSpaces(remover == Remover::Cpp && !writesLiterals(options));
  return reader;
}

}  // namespace

KeptReport::KeptReport(Remover remover, const Options& options)
    : writeLiterals_(writesLiterals(options)),
      reportTakesLiteral_(remover != Remover::Delphi || writeLiterals_),
      literalReader_(nullptr),
      textual_(makeCommentReader(remover), options.keep, false),
      literal_(
          [&] {
            std::unique_ptr<LiteralFilter> reader = literalReaderFor(remover, options);
            literalReader_ = reader.get();
            return std::unique_ptr<CommentReader>(std::move(reader));
          }(),
          options.keep),
      written_(
          removesAsmComments(remover, options)
              ? std::make_unique<CommentKeeper>(makeLiteralReader(remover, options), options.keep)
              : nullptr),
      queues_(std::make_unique<Queues>()) {
  std::function<void(const Warning&)> onWarning =
      [this, report = options.onWarning](const Warning& warning) {
        if (!insideAny(spans_, warning.column)) report(warning);
      };
  if (remover == Remover::Delphi) {
    reporting_ =
        makePascalReport(std::make_unique<QueuedLines>(queues_->textual),
                         writeLiterals_ ? std::make_unique<QueuedLines>(queues_->literal) : nullptr,
                         options.pascalMode.value_or(PascalMode::Delphi), std::move(onWarning));
  } else {
    reporting_ = makeReportingFilter(
        std::make_unique<QueuedLines>(queues_->textual),
        std::make_unique<QueuedLiteralLines>(queues_->literal, queues_->reported), writeLiterals_,
        std::move(onWarning));
  }
}

KeptReport::~KeptReport() = default;

void KeptReport::addLine(std::string_view extended, const KeptLineSink& write) {
  textual_.addLine(extended, [&](std::string& output, KeptSpans&) {
    queues_->textual.push_back(std::move(output));
  });
  literal_.addLine(extended,
                   [&](std::string& output, KeptSpans& spans) { takeLiteral(output, spans); });
  if (written_)
    written_->addLine(extended, [&](std::string& output, KeptSpans& spans) {
      queues_->written.push_back(std::move(output));
      queues_->writtenSpans.push_back(std::move(spans));
    });
  queues_->causes.push_back(literalReader_->takeCauses());
  // Reported at once, the line is read where the caller holds it; a line that
  // waits for a later one is copied.
  current_ = extended;
  currentWaits_ = true;
  report(write);
  if (currentWaits_) queues_->extended.emplace_back(extended);
  currentWaits_ = false;
}

void KeptReport::finish(const KeptLineSink& write) {
  textual_.finish(
      [&](std::string& output, KeptSpans&) { queues_->textual.push_back(std::move(output)); });
  literal_.finish([&](std::string& output, KeptSpans& spans) { takeLiteral(output, spans); });
  if (written_)
    written_->finish([&](std::string& output, KeptSpans& spans) {
      queues_->written.push_back(std::move(output));
      queues_->writtenSpans.push_back(std::move(spans));
    });
  report(write);
}

void KeptReport::takeLiteral(std::string& output, KeptSpans& spans) {
  // A line the report does not take counts only for its kept spans: its
  // bytes go at once, so that a long line is not held once more.
  queues_->literal.push_back(reportTakesLiteral_ ? std::move(output) : std::string());
  queues_->spans.push_back(std::move(spans));
}

void KeptReport::report(const KeptLineSink& write) {
  Queues& queues = *queues_;
  while (!queues.textual.empty() && !queues.literal.empty() &&
         (!written_ || !queues.written.empty())) {
    spans_ = std::move(queues.spans.front());
    queues.spans.pop_front();
    queues.reported = std::move(queues.causes.front());
    queues.causes.pop_front();
    // Every line before the current one waits in the queue.
    const bool queued = !queues.extended.empty();
    if (!queued) currentWaits_ = false;
    reporting_->filterLine(queued ? std::string_view(queues.extended.front()) : current_, output_);
    // Its warnings are out: a long line's spans are let go before the next
    // line is read.
    KeptSpans spans = std::move(spans_);
    spans_.clear();
    if (queued) queues.extended.pop_front();
    if (!reportTakesLiteral_) queues.literal.pop_front();
    if (written_) {
      write(queues.written.front(), queues.writtenSpans.front());
      queues.written.pop_front();
      queues.writtenSpans.pop_front();
      continue;
    }
    KeptSpans none;
    write(output_, writeLiterals_ ? spans : none);
  }
}

size_t KeptReport::keptComments() const {
  if (written_) return written_->keptComments();
  return writeLiterals_ ? literal_.keptComments() : textual_.keptComments();
}

}  // namespace mcuclean
