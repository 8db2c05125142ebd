#include "strip/kept_report.h"

#include <deque>
#include <functional>
#include <utility>

#include "strip/filter_choice.h"
#include "strip/pascal_report.h"
#include "strip/warning_report.h"

namespace mcuclean {

// A kept output waiting for the report: its bytes, or, where it is the
// start of its own line, only how far it goes.
struct QueuedOutput {
  static constexpr size_t kNotAStart = ~size_t{0};
  std::string bytes;
  size_t lineStart = kNotAStart;
};

// What each reading's keeper has decided and the report has not yet taken,
// line by line.
struct KeptReport::Queues {
  std::deque<std::string> lines;  // the lines before the one being added
  std::deque<QueuedOutput> defaultOutputs;
  std::deque<std::string> literalOutputs;
  std::deque<std::string> writtenOutputs;  // when writtenKeeper_ is set
  std::deque<KeptSpans> writtenSpans;
  std::deque<KeptSpans> spans;            // of each line in `literalOutputs`
  std::deque<std::vector<Cause>> causes;  // noted while each line was read
  std::vector<Cause> reported;            // the causes of the line being reported
};

namespace {

// Stand-ins that hand the report the kept outputs one line at a time. The
// default outputs are taken off their queue once the line is reported.
class QueuedDefaultLines final : public LineFilter {
 public:
  explicit QueuedDefaultLines(std::deque<QueuedOutput>& lines) : lines_(lines) {}
  void filterLine(std::string_view, std::string& output) override {
    output = std::move(lines_.front().bytes);
  }
  char* filterLines(std::string_view, char* out) override { return out; }

 private:
  std::deque<QueuedOutput>& lines_;
};

// The same for the Delphi report, which may ask twice for a line: an output
// that starts its line is made again from the line each time, so that a long
// line's output need not be held while both readings of it are.
class QueuedLineStarts final : public LineFilter {
 public:
  explicit QueuedLineStarts(std::deque<QueuedOutput>& lines) : lines_(lines) {}
  void filterLine(std::string_view extended, std::string& output) override {
    const QueuedOutput& line = lines_.front();
    if (line.lineStart == QueuedOutput::kNotAStart) {
      output = line.bytes;
    } else {
      output.assign(extended.substr(0, line.lineStart));
    }
  }
  char* filterLines(std::string_view, char* out) override { return out; }

 private:
  std::deque<QueuedOutput>& lines_;
};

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
    : remover_(remover),
      writeLiterals_(writesLiterals(options)),
      reportTakesLiteral_(remover != Remover::Delphi || writeLiterals_),
      literalReader_(nullptr),
      defaultKeeper_(makeCommentReader(remover), options.keep, false),
      literalKeeper_(
          [&] {
            std::unique_ptr<LiteralFilter> reader = literalReaderFor(remover, options);
            literalReader_ = reader.get();
            return std::unique_ptr<CommentReader>(std::move(reader));
          }(),
          options.keep),
      writtenKeeper_(
          removesAsmComments(remover, options)
              ? std::make_unique<CommentKeeper>(makeLiteralReader(remover, options), options.keep)
              : nullptr),
      queues_(std::make_unique<Queues>()) {
  std::function<void(const Warning&)> onWarning =
      [this, report = options.onWarning](const Warning& warning) {
        if (!insideAny(spans_, warning.column)) report(warning);
      };
  if (remover == Remover::Delphi) {
    // Where the default output is written, the report makes it again for a
    // long line, once the line's readings are compared.
    reporting_ = makePascalReport(
        std::make_unique<QueuedLineStarts>(queues_->defaultOutputs),
        writeLiterals_ ? std::make_unique<QueuedLines>(queues_->literalOutputs) : nullptr,
        options.pascalMode.value_or(PascalMode::Delphi), std::move(onWarning), !writeLiterals_);
  } else {
    reporting_ = makeReportingFilter(
        std::make_unique<QueuedDefaultLines>(queues_->defaultOutputs),
        std::make_unique<QueuedLiteralLines>(queues_->literalOutputs, queues_->reported),
        writeLiterals_, std::move(onWarning));
  }
}

KeptReport::~KeptReport() = default;

void KeptReport::addLine(std::string_view extended, const KeptLineSink& write) {
  current_ = extended;
  currentWaits_ = true;
  defaultKeeper_.addLine(extended, [&](std::string& output, KeptSpans&) { takeDefault(output); });
  literalKeeper_.addLine(
      extended, [&](std::string& output, KeptSpans& spans) { takeLiteral(output, spans); });
  if (writtenKeeper_)
    writtenKeeper_->addLine(extended, [&](std::string& output, KeptSpans& spans) {
      queues_->writtenOutputs.push_back(std::move(output));
      queues_->writtenSpans.push_back(std::move(spans));
    });
  queues_->causes.push_back(literalReader_->takeCauses());
  // Reported at once, the line is read where the caller holds it; a line that
  // waits for a later one is copied.
  report(write);
  if (currentWaits_) queues_->lines.emplace_back(extended);
  currentWaits_ = false;
}

void KeptReport::finish(const KeptLineSink& write) {
  defaultKeeper_.finish([&](std::string& output, KeptSpans&) { takeDefault(output); });
  literalKeeper_.finish([&](std::string& output, KeptSpans& spans) { takeLiteral(output, spans); });
  if (writtenKeeper_)
    writtenKeeper_->finish([&](std::string& output, KeptSpans& spans) {
      queues_->writtenOutputs.push_back(std::move(output));
      queues_->writtenSpans.push_back(std::move(spans));
    });
  report(write);
}

// The line the next default output is of: the lines not reported yet wait in
// order, the one being added last.
std::string_view KeptReport::lineOfNextDefault() const {
  const size_t at = queues_->defaultOutputs.size();
  return at < queues_->lines.size() ? std::string_view(queues_->lines[at]) : current_;
}

void KeptReport::takeDefault(std::string& output) {
  QueuedOutput& queued = queues_->defaultOutputs.emplace_back();
  const std::string_view line = lineOfNextDefault();
  // The Delphi report makes an output that starts its line again from the
  // line (the default reader cuts a line at its marker, a kept comment runs
  // to the line's end): its bytes go at once.
  if (remover_ == Remover::Delphi && output.size() <= line.size() &&
      line.compare(0, output.size(), output) == 0) {
    queued.lineStart = output.size();
    std::string().swap(output);
  } else {
    queued.bytes = std::move(output);
  }
}

void KeptReport::takeLiteral(std::string& output, KeptSpans& spans) {
  // A line the report does not take counts only for its kept spans: its
  // bytes go at once, so that a long line is not held once more.
  if (reportTakesLiteral_) {
    queues_->literalOutputs.push_back(std::move(output));
  } else {
    queues_->literalOutputs.emplace_back();
    std::string().swap(output);
  }
  queues_->spans.push_back(std::move(spans));
}

void KeptReport::report(const KeptLineSink& write) {
  Queues& queues = *queues_;
  while (!queues.defaultOutputs.empty() && !queues.literalOutputs.empty() &&
         (!writtenKeeper_ || !queues.writtenOutputs.empty())) {
    spans_ = std::move(queues.spans.front());
    queues.spans.pop_front();
    queues.reported = std::move(queues.causes.front());
    queues.causes.pop_front();
    // Every line before the current one waits in the queue.
    const bool queued = !queues.lines.empty();
    if (!queued) currentWaits_ = false;
    reporting_->filterLine(queued ? std::string_view(queues.lines.front()) : current_, output_);
    queues.defaultOutputs.pop_front();
    // Its warnings are out: a long line's spans are let go before the next
    // line is read.
    KeptSpans spans = std::move(spans_);
    spans_.clear();
    if (queued) queues.lines.pop_front();
    if (!reportTakesLiteral_) queues.literalOutputs.pop_front();
    if (writtenKeeper_) {
      write(queues.writtenOutputs.front(), queues.writtenSpans.front());
      queues.writtenOutputs.pop_front();
      queues.writtenSpans.pop_front();
      continue;
    }
    KeptSpans none;
    write(output_, writeLiterals_ ? spans : none);
  }
}

size_t KeptReport::keptComments() const {
  if (writtenKeeper_) return writtenKeeper_->keptComments();
  return writeLiterals_ ? literalKeeper_.keptComments() : defaultKeeper_.keptComments();
}

}  // namespace mcuclean
