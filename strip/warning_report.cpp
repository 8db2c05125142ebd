#include "strip/warning_report.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "strip/block_state.h"
#include "strip/side_thread.h"

namespace mcuclean {

namespace {

// Runs the default and the literal-aware filter side by side and reports the
// lines whose outputs differ in more than blanks.
class ReportingFilter final : public LineFilter {
 public:
  ReportingFilter(std::unique_ptr<LineFilter> textual, std::unique_ptr<LiteralFilter> literal,
                  bool writeLiterals, std::function<void(const Warning&)> onWarning,
                  bool twoThreads, size_t sectionBytes)
      : defaultReading_(std::move(textual)),
        literalReading_(std::move(literal)),
        writeLiterals_(writeLiterals),
        defaultState_(dynamic_cast<BlockState*>(defaultReading_.get())),
        quiet_(!writeLiterals && defaultState_ && literalReading_->readsAsDefaultWhereQuiet()),
        sectionBytes_(sectionBytes),
        comparer_(std::move(onWarning), kReadsDifferentlyWithQuotes),
        side_(twoThreads, [this] { sideTask(); }) {
    literalReading_->noteCauses(true);
    literalReading_->leaveOutIdleSpaces(!writeLiterals);
    // Where the default output is not written beside it, the literal-aware
    // one stands in for it.
    if (!writeLiterals) literalReading_->shapeLinesAs(kDefaultShape);
    if (quiet_) literalReading_->recordEventLines(&eventLines_);
  }

  void reset() override {
    defaultReading_->reset();
    literalReading_->reset();
    literalReading_->takeCauses();
    comparer_.reset();
  }

  void filterLine(std::string_view extended, std::string& output) override {
    defaultReading_->filterLine(extended, defaultLine_);
    literalReading_->filterLine(extended, literalLine_);
    eventLines_.clear();
    comparer_.compareLine(defaultLine_, literalLine_, literalReading_->takeCauses());
    output.swap(writeLiterals_ ? literalLine_ : defaultLine_);
    releaseIfLarge(defaultLine_);
    releaseIfLarge(literalLine_);
  }

  bool holdsByteForNextLine() const override {
    return writeLiterals_ && literalReading_->holdsByteForNextLine();
  }
  void putBackHeldByte(std::string& output) const override {
    if (writeLiterals_) literalReading_->putBackHeldByte(output);
  }

  char* filterLines(std::string_view raw, char* out) override {
    bulkRoomIn(other_, raw);
    cutIntoSections(raw);
    char* const end = quiet_ ? filterQuietly(out) : filterSideBySide(raw, out);
    releaseIfLarge(other_);
    return end;
  }

 private:
  // Where the literal-aware reading notes no cause in a section and both
  // readings stand alike at its start and end, its output is the default
  // one: the default reading runs only on the other sections, after it.
  char* filterQuietly(char* out) {
    for (std::string_view section : sections_) out = filterSectionQuietly(section, out);
    return out;
  }

  char* filterSectionQuietly(std::string_view section, char* out) {
    const bool alike = readingsStandAlike();
    // The literal-aware output goes where it is likely to stay: into the
    // output where the readings may stand alike throughout, aside where they
    // cannot or where the last section had a cause, as most sections of a
    // file of many warnings do.
    const bool aside = !alike || lastHadCauses_;
    char* literal = aside ? other_.data() : out;
    eventLines_.clear();
    char* literalEnd = literalReading_->filterLines(section, literal);
    std::vector<Cause>& causes = sectionCauses_;
    literalReading_->takeCauses(causes);
    lastHadCauses_ = !causes.empty();
    if (alike && causes.empty()) {
      if (const std::optional<bool> block = literalReading_->blockStateBetweenLines()) {
        defaultState_->setInBlock(*block);
        if (aside) {
          std::memcpy(out, literal, literalEnd - literal);
          literalEnd = out + (literalEnd - literal);
        }
        comparer_.passOverSameLines(std::string_view(out, literalEnd - out));
        return literalEnd;
      }
    }
    if (!aside) {
      // The output is put together from the literal-aware one, which goes aside.
      std::memcpy(other_.data(), out, literalEnd - out);
      literalEnd = other_.data() + (literalEnd - out);
      shiftEventLines(out, other_.data());
      literal = other_.data();
    }
    Stretch rest{section.data(), literal, std::span<const Cause>(causes)};
    if (alike) out = passOverQuietLines(section, literalEnd, rest, out);
    if (rest.raw == section.data() + section.size()) return out;
    // From here on both readings read every line and are compared.
    char* const textualEnd = defaultReading_->filterLines(
        std::string_view(rest.raw, section.data() + section.size()), out);
    comparer_.compareLines(std::string_view(out, textualEnd - out),
                           std::string_view(rest.literal, literalEnd - rest.literal), rest.causes);
    return textualEnd;
  }

  // What is left of a section: its input from `raw`, the literal-aware
  // output from `literal`, and the causes noted there.
  struct Stretch {
    const char* raw;
    const char* literal;
    std::span<const Cause> causes;
  };

  // Where both readings stand alike at its start, a section whose causes
  // all lie on lines read byte event by byte event is read the default way
  // only on those lines: a run of lines without a cause between two places
  // where the literal-aware reading stands as the default one can is read
  // alike, and its output is the literal-aware one. Writes the output of the
  // section up to where that no longer holds (a cause on a line not
  // recorded, a reading that stands otherwise behind a line with causes),
  // leaves `rest` there and returns the output's end.
  char* passOverQuietLines(std::string_view section, const char* literalEnd, Stretch& rest,
                           char* out) {
    size_t line = comparer_.linesCompared();  // the next line, counted as the causes count
    const EventLine* recorded = eventLines_.data();
    const EventLine* const recordedEnd = recorded + eventLines_.size();
    while (!rest.causes.empty()) {
      const size_t causeLine = rest.causes.front().line;
      while (recorded < recordedEnd && recorded->line < causeLine) ++recorded;
      if (recorded == recordedEnd || recorded->line != causeLine || causeLine < line ||
          !recorded->before)
        return out;
      out = copyQuietRun(rest.literal, recorded->outBegin, causeLine - line, out);
      size_t count = 0;
      while (count < rest.causes.size() && rest.causes[count].line == causeLine) ++count;
      defaultState_->setInBlock(*recorded->before);
      char* const textualEnd =
          defaultReading_->filterLines(std::string_view(recorded->begin, recorded->end), out);
      // Each output is the line and its CR LF.
      comparer_.compareLine(
          std::string_view(out, textualEnd - 2 - out),
          std::string_view(recorded->outBegin, recorded->outEnd - 2 - recorded->outBegin),
          rest.causes.first(count));
      out = textualEnd;
      line = causeLine + 1;
      rest = {recorded->end, recorded->outEnd, rest.causes.subspan(count)};
      if (!recorded->after || *recorded->after != defaultState_->inBlock()) return out;
    }
    const std::optional<bool> block = literalReading_->blockStateBetweenLines();
    if (!block) return out;
    const char* const sectionEnd = section.data() + section.size();
    out = copyQuietRun(rest.literal, literalEnd, countLineFeeds(rest.raw, sectionEnd), out);
    defaultState_->setInBlock(*block);
    rest.raw = sectionEnd;
    rest.literal = literalEnd;
    return out;
  }

  // `lines` lines that both readings read alike, the literal-aware output
  // [from, to), into the output.
  char* copyQuietRun(const char* from, const char* to, size_t lines, char* out) {
    std::memcpy(out, from, to - from);
    comparer_.passOverSameLines(lines);
    return out + (to - from);
  }

  // The recorded lines' output now lies at `now` instead of `was`.
  void shiftEventLines(const char* was, const char* now) {
    for (EventLine& line : eventLines_) {
      line.outBegin = now + (line.outBegin - was);
      line.outEnd = now + (line.outEnd - was);
    }
  }

  bool readingsStandAlike() const {
    const std::optional<bool> block = literalReading_->blockStateBetweenLines();
    return block && *block == defaultState_->inBlock();
  }

  char* filterSideBySide(std::string_view raw, char* out) {
    char* const textual = writeLiterals_ ? other_.data() : out;
    char* const literal = writeLiterals_ ? out : other_.data();
    sideDefault_ = textual;
    sideLiteral_ = literal;
    comparedBeside_ = side_.runsBeside(raw.size() >= kWorthASideThread);
    const char* literalEnd = nullptr;
    side_.run(comparedBeside_, [&] { literalEnd = readLiteralSections(raw); });
    const char* textualEnd = sideEnd_;
    if (!comparedBeside_) {
      comparer_.compareLines(std::string_view(textual, textualEnd - textual),
                             std::string_view(literal, literalEnd - literal),
                             literalReading_->takeCauses());
    }
    return writeLiterals_ ? out + (literalEnd - literal) : out + (textualEnd - textual);
  }

  // Beside the caller, the side thread reads the default way and compares:
  // the piece goes in sections, so that a section is compared while the
  // literal-aware reading, the slower one, goes on with the next. On the
  // caller's thread, each reading takes the piece whole and the caller
  // compares after.
  void sideTask() {
    if (!comparedBeside_) {
      sideEnd_ = defaultReading_->filterLines(sideRaw_, sideDefault_);
      return;
    }
    char* textual = sideDefault_;
    const char* literal = sideLiteral_;
    for (size_t k = 0; k < sections_.size(); ++k) {
      char* const textualEnd = defaultReading_->filterLines(sections_[k], textual);
      if (!waitForLiteralSection(k)) return;
      comparer_.compareLines(std::string_view(textual, textualEnd - textual),
                             std::string_view(literal, literalEnds_[k] - literal), causes_[k]);
      textual = textualEnd;
      literal = literalEnds_[k];
    }
    sideEnd_ = textual;
  }

  // The piece's sections: whole lines, about sectionBytes_ each.
  void cutIntoSections(std::string_view raw) {
    sideRaw_ = raw;
    mcuclean::cutIntoSections(raw, sectionBytes_, sections_);
    literalEnds_.assign(sections_.size(), nullptr);
    causes_.resize(sections_.size());
    literalDone_.store(0, std::memory_order_relaxed);
  }

  // On the caller's thread: the literal-aware reading, a section at a time
  // when the side thread compares, each section handed over once read.
  const char* readLiteralSections(std::string_view raw) {
    if (!comparedBeside_) return literalReading_->filterLines(raw, sideLiteral_);
    char* literal = sideLiteral_;
    try {
      for (size_t k = 0; k < sections_.size(); ++k) {
        literal = literalReading_->filterLines(sections_[k], literal);
        literalEnds_[k] = literal;
        causes_[k] = literalReading_->takeCauses();
        handOver(k + 1);
      }
    } catch (...) {
      // The side thread waits for no section that will not come.
      handOver(kAbandoned);
      throw;
    }
    return literal;
  }

  // Stored under the mutex the side thread sleeps on, so that a wake-up cannot
  // fall between its last look and its sleep. (std::atomic's own wait and
  // notify lose such wake-ups in libstdc++ 12 where there is no futex, as on
  // Windows, and the run then hangs.)
  void handOver(size_t done) {
    {
      const std::lock_guard lock(handOverMutex_);
      literalDone_.store(done, std::memory_order_release);
    }
    handedOver_.notify_one();
  }

  // False when the caller gave up before section k was read. A section
  // comes a few microseconds after the side thread is ready for it as a
  // rule: a short spin spares most waits a sleep and a wake-up.
  bool waitForLiteralSection(size_t k) {
    for (int spins = 0;; ++spins) {
      const size_t done = literalDone_.load(std::memory_order_acquire);
      if (done == kAbandoned) return false;
      if (done > k) return true;
      if (spins < kSpins) {
        pause();
      } else {
        std::unique_lock lock(handOverMutex_);
        handedOver_.wait(lock,
                         [&] { return literalDone_.load(std::memory_order_acquire) != done; });
      }
    }
  }

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  static constexpr int kSpins = 64;
  static constexpr size_t kAbandoned = ~size_t{0};

  std::unique_ptr<LineFilter> defaultReading_;
  std::unique_ptr<LiteralFilter> literalReading_;
  const bool writeLiterals_;
  BlockState* const defaultState_;  // the default reading, when it can be handed a state
  const bool quiet_;  // the default reading runs only where the literal-aware one notes causes
  bool lastHadCauses_ = false;  // the last section read quietly
  const size_t sectionBytes_;
  LineComparer comparer_;
  std::vector<Cause> sectionCauses_;   // the causes of the section read quietly
  std::vector<EventLine> eventLines_;  // the lines it read byte event by byte event
  std::string defaultLine_, literalLine_;
  std::vector<char> other_;
  // A bulk call's piece, its sections and where the two readings write it.
  std::string_view sideRaw_;
  std::vector<std::string_view> sections_;
  char* sideDefault_ = nullptr;
  char* sideLiteral_ = nullptr;
  const char* sideEnd_ = nullptr;  // the end of the default reading's output
  bool comparedBeside_ = false;    // the side thread compared the sections as they came
  // Sections the literal-aware reading has done, their output's ends and
  // causes; kAbandoned once it failed.
  std::atomic<size_t> literalDone_{0};
  std::mutex handOverMutex_;
  std::condition_variable handedOver_;  // literalDone_ has moved on
  std::vector<const char*> literalEnds_;
  std::vector<std::vector<Cause>> causes_;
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

char* bulkRoomIn(std::vector<char>& buffer, std::string_view raw) {
  const size_t room = tightBulkOutput(raw);
  if (buffer.size() < room) {
    // Grown by doubling, the room of a 256 KiB piece went past what
    // releaseIfLarge lets go, and was let go, allocated and filled anew for
    // every piece. Rounded up, a piece a little longer than the last seldom
    // grows it.
    constexpr size_t kStep = 64 * 1024;
    const size_t size = (room + kStep - 1) / kStep * kStep;
    if (buffer.capacity() < size) {
      std::vector<char> larger;
      larger.reserve(size);
      buffer.swap(larger);
    }
    buffer.resize(size);
  }
  return buffer.data();
}

std::unique_ptr<LineFilter> makeReportingFilter(std::unique_ptr<LineFilter> textual,
                                                std::unique_ptr<LiteralFilter> literal,
                                                bool writeLiterals,
                                                std::function<void(const Warning&)> onWarning,
                                                bool twoThreads, size_t sectionBytes) {
  return std::make_unique<ReportingFilter>(std::move(textual), std::move(literal), writeLiterals,
                                           std::move(onWarning), twoThreads, sectionBytes);
}

namespace {

class ReportBeside final : public LineFilter {
 public:
  ReportBeside(std::unique_ptr<LineFilter> report, std::unique_ptr<LineFilter> written)
      : report_(std::move(report)), writtenFilter_(std::move(written)) {}

  void reset() override {
    report_->reset();
    writtenFilter_->reset();
  }

  // What the report writes is let go before the output is made, so that a
  // long line's two texts are not held at once.
  void filterLine(std::string_view extended, std::string& output) override {
    report_->filterLine(extended, reported_);
    releaseIfLarge(reported_);
    writtenFilter_->filterLine(extended, output);
  }

  char* filterLines(std::string_view raw, char* out) override {
    report_->filterLines(raw, bulkRoomIn(reportedLines_, raw));
    releaseIfLarge(reportedLines_);
    return writtenFilter_->filterLines(raw, out);
  }

  bool holdsByteForNextLine() const override { return writtenFilter_->holdsByteForNextLine(); }
  void putBackHeldByte(std::string& output) const override {
    writtenFilter_->putBackHeldByte(output);
  }

 private:
  std::unique_ptr<LineFilter> report_;
  std::unique_ptr<LineFilter> writtenFilter_;
  std::string reported_;
  std::vector<char> reportedLines_;
};

}  // namespace

std::unique_ptr<LineFilter> makeReportBeside(std::unique_ptr<LineFilter> report,
                                             std::unique_ptr<LineFilter> written) {
  return std::make_unique<ReportBeside>(std::move(report), std::move(written));
}

}  // namespace mcuclean
