#include "strip/kept_report.h"

#include <deque>
#include <functional>
#include <utility>

#include "strip/filter_choice.h"
#include "strip/pascal_report.h"
#include "strip/waiting_lines.h"
#include "strip/warning_report.h"

namespace mcuclean {

namespace {

// How a line's waiting value stands to the line itself: the start of it
// (to its end, to its appended space, or some bytes long), or not that, so
// that lines alike in that sit in one run however long they are.
class LineCode {
 public:
  static constexpr size_t kOther = 0;
  static size_t ofStart(size_t start, size_t lineSize) {
    if (start == lineSize) return kToEnd;
    if (start + 1 == lineSize) return kToSpace;
    return start + kFirstSize;
  }
  static size_t startOf(size_t code, size_t lineSize) {
    if (code == kToEnd) return lineSize;
    if (code == kToSpace) return lineSize - 1;
    return code - kFirstSize;
  }

 private:
  static constexpr size_t kToEnd = 1;
  static constexpr size_t kToSpace = 2;
  static constexpr size_t kFirstSize = 3;
};

// Codes in order, runs of the same code held as one.
class CodeRuns {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push_back(size_t code) {
    if (!runs_.empty() && runs_.back().code == code) {
      ++runs_.back().count;
    } else {
      runs_.push_back({code, 1});
    }
    ++size_;
  }
  size_t front() const { return runs_.front().code; }
  void pop_front() {
    if (--runs_.front().count == 0) runs_.pop_front();
    --size_;
  }

 private:
  struct Run {
    size_t code;
    size_t count;
  };
  std::deque<Run> runs_;
  size_t size_ = 0;
};

// Kept outputs waiting for the report. An output that is the start of its
// own line (a line inside a kept comment, or inside none) is only told by
// how far it goes and is given back from the line, so that a line that
// waits costs its output only where a reading changed it.
class WaitingOutputs {
 public:
  size_t size() const { return codes_.size(); }
  bool empty() const { return codes_.empty(); }
  // Takes `output` of `line`.
  void push_back(std::string& output, std::string_view line) {
    if (output.size() <= line.size() && line.compare(0, output.size(), output) == 0) {
      codes_.push_back(LineCode::ofStart(output.size(), line.size()));
      std::string().swap(output);
    } else {
      codes_.push_back(LineCode::kOther);
      bytes_.push_back(std::move(output));
    }
  }
  // The first output, of `line`, where it waits.
  std::string_view frontView(std::string_view line) const {
    if (codes_.front() != LineCode::kOther) {
      return line.substr(0, LineCode::startOf(codes_.front(), line.size()));
    }
    return bytes_.front();
  }
  // The first output, of `line`; it stays for another call when `again`.
  void giveFront(std::string_view line, std::string& output, bool again = false) {
    if (codes_.front() != LineCode::kOther) {
      output.assign(line.substr(0, LineCode::startOf(codes_.front(), line.size())));
    } else if (again) {
      output = bytes_.front();
    } else {
      output = std::move(bytes_.front());
    }
  }
  void pop_front() {
    if (codes_.front() == LineCode::kOther) bytes_.pop_front();
    codes_.pop_front();
  }

 private:
  CodeRuns codes_;
  std::deque<std::string> bytes_;  // of the outputs that start no line, in order
};

// Kept spans waiting for the report. A line with none, or with one from its
// start (a line inside a kept comment), is told by a code alone.
class WaitingSpans {
 public:
  // Takes `spans` of `line`.
  void push_back(KeptSpans& spans, std::string_view line) {
    if (spans.empty()) {
      codes_.push_back(kNone);
    } else if (spans.isLone() && spans.lone().begin == 0 && spans.lone().end + 1 >= line.size() &&
               spans.lone().end <= line.size()) {
      codes_.push_back(LineCode::ofStart(spans.lone().end, line.size()));
    } else {
      codes_.push_back(LineCode::kOther);
      spans_.push_back(std::move(spans));
    }
    spans.clear();
  }
  // The first line's spans, taken off.
  KeptSpans takeFront(std::string_view line) {
    KeptSpans spans;
    const size_t code = codes_.front();
    codes_.pop_front();
    if (code == LineCode::kOther) {
      spans = std::move(spans_.front());
      spans_.pop_front();
    } else if (code != kNone) {
      spans.add({0, LineCode::startOf(code, line.size())});
    }
    return spans;
  }

 private:
  // Beyond any span a line's start can end at.
  static constexpr size_t kNone = ~size_t{0};
  CodeRuns codes_;
  std::deque<KeptSpans> spans_;  // of the lines that hold others, in order
};

}  // namespace

// What each reading's keeper has decided and the report has not yet taken,
// line by line.
struct KeptReport::Queues {
  WaitingOutputs defaultOutputs;
  WaitingOutputs literalOutputs;
  WaitingOutputs writtenOutputs;  // when writtenKeeper_ is set
  WaitingSpans writtenSpans;
  WaitingSpans spans;  // of each line in `literalOutputs`
  // The causes noted while a line was read, of the lines that have any, by
  // the line's number: most lines have none.
  std::deque<std::pair<size_t, std::vector<Cause>>> causes;
  size_t linesAdded = 0;
  size_t linesReported = 0;
  std::vector<Cause> reported;  // the causes of the line being reported
};

namespace {

// Stand-ins that hand the report the kept outputs one line at a time. The
// default outputs are taken off their queue once the line is reported: the
// Delphi report may ask twice for a long line, so that its output need not
// be held while both readings of it are.
class QueuedDefaultLines final : public LineFilter {
 public:
  explicit QueuedDefaultLines(WaitingOutputs& lines) : lines_(lines) {}
  void filterLine(std::string_view extended, std::string& output) override {
    lines_.giveFront(extended, output, true);
  }
  char* filterLines(std::string_view, char* out) override { return out; }

 private:
  WaitingOutputs& lines_;
};

class QueuedLines final : public LineFilter {
 public:
  explicit QueuedLines(WaitingOutputs& lines) : lines_(lines) {}
  void filterLine(std::string_view extended, std::string& output) override {
    lines_.giveFront(extended, output);
    lines_.pop_front();
  }
  char* filterLines(std::string_view, char* out) override { return out; }

 private:
  WaitingOutputs& lines_;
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
      defaultKeeper_(makeCommentReader(remover), options.keep, false, &lines_),
      literalKeeper_(
          [&] {
            std::unique_ptr<LiteralFilter> reader = literalReaderFor(remover, options);
            literalReader_ = reader.get();
            return std::unique_ptr<CommentReader>(std::move(reader));
          }(),
          options.keep, true, &lines_),
      writtenKeeper_(removesAsmComments(remover, options)
                         ? std::make_unique<CommentKeeper>(makeLiteralReader(remover, options),
                                                           options.keep, false, &lines_)
                         : nullptr),
      queues_(std::make_unique<Queues>()) {
  std::function<void(const Warning&)> onWarning =
      [this, report = options.onWarning](const Warning& warning) {
        if (!insideAny(spans_, warning.column)) report(warning);
      };
  if (remover == Remover::Delphi && !options.pascalMode) {
    // A mode nobody named is read both ways, each reading the same kept
    // default output.
    reporting_ = makeEitherNestingReport(
        std::make_unique<QueuedDefaultLines>(queues_->defaultOutputs),
        writeLiterals_ ? std::make_unique<QueuedLines>(queues_->literalOutputs) : nullptr,
        std::move(onWarning), false, std::make_unique<QueuedDefaultLines>(queues_->defaultOutputs));
  } else if (remover == Remover::Delphi) {
    // Where the default output is written, the report makes it again for a
    // long line, once the line's readings are compared.
    reporting_ = makePascalReport(
        std::make_unique<QueuedDefaultLines>(queues_->defaultOutputs),
        writeLiterals_ ? std::make_unique<QueuedLines>(queues_->literalOutputs) : nullptr,
        *options.pascalMode, std::move(onWarning), !writeLiterals_);
  } else {
    comparer_ = std::make_unique<LineComparer>(std::move(onWarning), kReadsDifferentlyWithQuotes);
  }
}

KeptReport::~KeptReport() = default;

void KeptReport::addLine(std::string_view extended, const KeptLineSink& write) {
  current_ = extended;
  const size_t number = queues_->linesAdded;
  defaultKeeper_.addLine(extended, [&](std::string& output, KeptSpans&) { takeDefault(output); });
  literalKeeper_.addLine(
      extended, [&](std::string& output, KeptSpans& spans) { takeLiteral(output, spans); });
  if (writtenKeeper_)
    writtenKeeper_->addLine(
        extended, [&](std::string& output, KeptSpans& spans) { takeWritten(output, spans); });
  std::vector<Cause> causes = literalReader_->takeCauses();
  if (!causes.empty()) queues_->causes.emplace_back(queues_->linesAdded, std::move(causes));
  ++queues_->linesAdded;
  // Reported at once, the line is read where the caller holds it; a line that
  // waits for a later one is copied, unless a keeper that holds it has.
  report(write);
  if (lines_.nextNumber() == number) {
    if (queues_->linesReported > number) {
      lines_.passOver();
    } else {
      lines_.push_back(extended);
    }
  }
}

void KeptReport::finish(const KeptLineSink& write) {
  defaultKeeper_.finish([&](std::string& output, KeptSpans&) { takeDefault(output); });
  literalKeeper_.finish([&](std::string& output, KeptSpans& spans) { takeLiteral(output, spans); });
  if (writtenKeeper_)
    writtenKeeper_->finish(
        [&](std::string& output, KeptSpans& spans) { takeWritten(output, spans); });
  report(write);
}

// The `index`-th line not reported yet: those that wait, in order, then the
// one being added.
std::string_view KeptReport::unreportedLine(size_t index) const {
  const size_t number = queues_->linesReported + index;
  return lines_.holdsNumber(number) ? lines_.numbered(number) : current_;
}

void KeptReport::takeDefault(std::string& output) {
  WaitingOutputs& queue = queues_->defaultOutputs;
  queue.push_back(output, unreportedLine(queue.size()));
}

void KeptReport::takeLiteral(std::string& output, KeptSpans& spans) {
  WaitingOutputs& queue = queues_->literalOutputs;
  // A line the report does not take counts only for its kept spans: its
  // bytes go at once, so that a long line is not held once more.
  if (!reportTakesLiteral_) std::string().swap(output);
  const std::string_view line = unreportedLine(queue.size());
  queue.push_back(output, line);
  queues_->spans.push_back(spans, line);
}

void KeptReport::takeWritten(std::string& output, KeptSpans& spans) {
  WaitingOutputs& queue = queues_->writtenOutputs;
  const std::string_view line = unreportedLine(queue.size());
  queue.push_back(output, line);
  queues_->writtenSpans.push_back(spans, line);
}

void KeptReport::report(const KeptLineSink& write) {
  Queues& queues = *queues_;
  while (!queues.defaultOutputs.empty() && !queues.literalOutputs.empty() &&
         (!writtenKeeper_ || !queues.writtenOutputs.empty())) {
    const std::string_view line = unreportedLine(0);
    const bool queued = lines_.holdsNumber(queues.linesReported);
    spans_ = queues.spans.takeFront(line);
    queues.reported.clear();
    if (!queues.causes.empty() && queues.causes.front().first == queues.linesReported) {
      queues.reported = std::move(queues.causes.front().second);
      queues.causes.pop_front();
    }
    ++queues.linesReported;
    if (comparer_) {
      // The two outputs are compared where they wait, and only the one
      // written is made: a long line is not held three times.
      comparer_->compareLine(queues.defaultOutputs.frontView(line),
                             queues.literalOutputs.frontView(line), queues.reported);
      if (!writtenKeeper_)
        (writeLiterals_ ? queues.literalOutputs : queues.defaultOutputs).giveFront(line, output_);
      queues.literalOutputs.pop_front();
    } else {
      reporting_->filterLine(line, output_);
      if (!reportTakesLiteral_) queues.literalOutputs.pop_front();
    }
    queues.defaultOutputs.pop_front();
    // Its warnings are out: a long line's spans are let go before the next
    // line is read.
    KeptSpans spans = std::move(spans_);
    spans_.clear();
    if (writtenKeeper_) {
      // The report's own output is not the one written: it goes before
      // that one is made.
      std::string().swap(output_);
      queues.writtenOutputs.giveFront(line, writtenOutput_);
      KeptSpans written = queues.writtenSpans.takeFront(line);
      if (queued) lines_.pop_front();
      write(writtenOutput_, written);
      queues.writtenOutputs.pop_front();
      continue;
    }
    if (queued) lines_.pop_front();
    KeptSpans none;
    write(output_, writeLiterals_ ? spans : none);
  }
}

size_t KeptReport::keptComments() const {
  if (writtenKeeper_) return writtenKeeper_->keptComments();
  return writeLiterals_ ? literalKeeper_.keptComments() : defaultKeeper_.keptComments();
}

}  // namespace mcuclean
