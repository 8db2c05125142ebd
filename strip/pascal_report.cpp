#include "strip/pascal_report.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strip/pascal_reading.h"
#include "strip/pascal_standing.h"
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
               bool twoThreads, size_t sectionBytes)
      : defaultRemover_(std::move(textual)),
        writtenFilter_(std::move(written)),
        textualAgain_(textualAgain && !writtenFilter_),
        sourceReading_(makePascalFilter({mode, true, false, true})),
        defaultReading_(makePascalFilter({mode, true, false, true})),
        sourceRereading_(makePascalFilter({mode, true, false, true})),
        sourcePlace_(dynamic_cast<PascalPlace*>(sourceReading_.get())),
        defaultReadingPlace_(dynamic_cast<PascalPlace*>(defaultReading_.get())),
        sourceRereadingPlace_(dynamic_cast<PascalPlace*>(sourceRereading_.get())),
        bySections_(textualAgain && sourcePlace_ && defaultReadingPlace_ && sourceRereadingPlace_),
        sectionBytes_(sectionBytes),
        comparer_(std::move(onWarning),
                  "the line reads differently when comments and quotes are taken into account"),
        side_(twoThreads, [this] { sideTask(); }) {
    sourceReading_->noteCauses(true);
    // The readings compare with the default output and stand in for it.
    for (LiteralFilter* view :
         {sourceReading_.get(), defaultReading_.get(), sourceRereading_.get()})
      view->shapeLinesAs(kDefaultShape);
  }

  // Where the source's reading and the default output's reading stand; two
  // reports of the same lines that stand alike report alike from here on.
  std::pair<PascalStanding, PascalStanding> standings() const {
    return {standingOf(sourcePlace_), standingOf(defaultReadingPlace_)};
  }

  void reset() override {
    defaultRemover_->reset();
    if (writtenFilter_) writtenFilter_->reset();
    sourceReading_->reset();
    sourceReading_->takeCauses();
    defaultReading_->reset();
    sourceRereading_->reset();
    comparer_.reset();
    wholePiecesLeft_ = 0;
  }

  // A long line's texts are let go as soon as they are used, and the output
  // written is made once they are gone (where the default output is written,
  // by a second pass when defaultRemover_ allows it): at most two of them are held
  // at once.
  void filterLine(std::string_view extended, std::string& output) override {
    const bool again = textualAgain_ && extended.size() > kLargeLine;
    const bool alike = standAlike();
    std::string& textual = writtenFilter_ || again ? defaultLine_ : output;
    defaultRemover_->filterLine(extended, textual);
    textual.push_back(' ');
    defaultReading_->filterLine(textual, defaultReadingLine_);
    textual.pop_back();
    releaseIfLarge(defaultLine_);
    sourceReading_->filterLine(extended, sourceReadingLine_);
    std::vector<Cause> causes = sourceReading_->takeCauses();
    if (!alike) causes = causesOnLinesReadAlike(std::move(causes), {});
    comparer_.compareLine(defaultReadingLine_, sourceReadingLine_, causes);
    releaseIfLarge(defaultReadingLine_);
    releaseIfLarge(sourceReadingLine_);
    if (writtenFilter_) writtenFilter_->filterLine(extended, output);
    if (again) defaultRemover_->filterLine(extended, output);
  }

  // The default output and its reading can go on the side thread while the
  // source is read here; a long line's are not, as its texts would then all
  // be held at once.
  char* filterLines(std::string_view raw, char* out) override {
    const bool large = raw.size() > kLargeLine;
    if (bySections_ && !large) {
      if (wholePiecesLeft_ == 0) return filterBySections(raw, out);
      --wholePiecesLeft_;
    }
    const bool again = textualAgain_ && large;
    char* textual = out;
    if (writtenFilter_ || again) {
      textual = bulkRoomIn(defaultBuffer_, raw);
    }
    sideRaw_ = raw;
    sideOut_ = textual;
    sideBySections_ = false;
    keepTextualOutput_ = true;
    const PascalStanding sourceAt = standingOf(sourcePlace_);
    const PascalStanding textualAt = standingOf(defaultReadingPlace_);
    if (sourcePlace_) sourcePlace_->takeUnnotedMarkers();  // those of the lines before
    const char* sourceReadingEnd = nullptr;
    side_.run(!large && raw.size() >= kWorthASideThread, [&] {
      sourceReadingEnd = sourceReading_->filterLines(raw, bulkRoomIn(sourceReadingBuffer_, raw));
    });
    std::vector<Cause> causes = sourceReading_->takeCauses();
    // A cause may come where the two readings already stand apart: on a
    // later line than the first cause's, or anywhere when they stood apart
    // at the piece's start, or may have parted in it with no cause to say
    // so (at a marker that noted none, or at a NUL, which the default remover
    // cuts at while the reading may go on). The piece is read again,
    // stopping at each line with a cause, to know.
    const bool apartAtStart = !(sourceAt == textualAt);
    const bool unnoted = sourcePlace_ && sourcePlace_->takeUnnotedMarkers();
    if (sourcePlace_ && defaultReadingPlace_ && sourceRereadingPlace_ &&
        (laterCauseLines(causes) ||
         (namesLaterLines(causes) && (apartAtStart || unnoted || holdsNul(raw))))) {
      const PascalStanding textualBehind = defaultReadingPlace_->standing();
      sourceRereadingPlace_->standAt(sourceAt);
      defaultReadingPlace_->standAt(textualAt);
      char* sourceEnd = sourceReadingBuffer_.data();
      char* viewEnd = defaultReadingBuffer_.data();
      causes = readForCauses(raw, std::string_view(sideOut_, sideEnd_ - sideOut_),
                             std::move(causes), sourceEnd, viewEnd);
      defaultReadingPlace_->standAt(textualBehind);
    }
    keepTextualOutput_ = false;
    releaseIfLarge(defaultBuffer_);
    comparer_.compareLines(
        std::string_view(defaultReadingBuffer_.data(), sideViewEnd_ - defaultReadingBuffer_.data()),
        std::string_view(sourceReadingBuffer_.data(),
                         sourceReadingEnd - sourceReadingBuffer_.data()),
        causes);
    releaseIfLarge(defaultReadingBuffer_);
    releaseIfLarge(sourceReadingBuffer_);
    if (writtenFilter_) return writtenFilter_->filterLines(raw, out);
    if (again) return defaultRemover_->filterLines(raw, out);
    return const_cast<char*>(sideEnd_);
  }

 private:
  void sideTask() {
    if (sideBySections_) {
      writeDefaultSections();
    } else {
      readDefaultOutput();
    }
  }

  // Where the source's reading meets no "//" that it takes for no marker and
  // no NUL lies in a section (the default remover cuts at a NUL what the
  // reading may go on reading), the default output is the source cut where
  // the reading starts its "//" comments: from where both readings stand
  // alike it reads as the source does, line for line, and the two stand
  // alike again behind the section. So the source is only surveyed for its
  // causes, hidden markers and standings; its reading's output and the
  // default output's reading are made, and compared, only in the other
  // sections, after the survey.
  char* filterBySections(std::string_view raw, char* out) {
    cutIntoSections(raw, sectionBytes_, sections_);
    const size_t count = sections_.size();
    char* const textual = writtenFilter_ ? bulkRoomIn(defaultBuffer_, raw) : out;
    char* const source = bulkRoomIn(sourceReadingBuffer_, raw);
    textualEnds_.assign(count, textual);
    withNul_.assign(count, false);
    lines_.assign(count, 0);
    hidden_.assign(count, false);
    causes_.resize(count);
    standings_.resize(count + 1);
    sideOut_ = textual;
    sideBySections_ = true;
    side_.run(raw.size() >= kWorthASideThread, [&] { surveySourceSections(source); });
    compareSections(textual, source);
    releaseIfLarge(defaultBuffer_);
    releaseIfLarge(sourceReadingBuffer_);
    releaseIfLarge(defaultReadingBuffer_);
    if (writtenFilter_) return writtenFilter_->filterLines(raw, out);
    return count ? textualEnds_.back() : textual;
  }

  // On the side thread, or before surveySourceSections on the caller's.
  void writeDefaultSections() {
    char* textual = sideOut_;
    for (size_t k = 0; k < sections_.size(); ++k) {
      const std::string_view section = sections_[k];
      textual = defaultRemover_->filterLines(section, textual);
      textualEnds_[k] = textual;
      withNul_[k] = holdsNul(section);
    }
  }

  void surveySourceSections(char* scratch) {
    sourcePlace_->takeHiddenMarkers();
    standings_[0] = sourcePlace_->standing();
    for (size_t k = 0; k < sections_.size(); ++k) {
      lines_[k] = sourcePlace_->surveyLines(sections_[k], scratch);
      causes_[k] = sourceReading_->takeCauses();
      hidden_[k] = sourcePlace_->takeHiddenMarkers();
      standings_[k + 1] = sourcePlace_->standing();
    }
  }

  // Where most sections of a piece may read differently, the survey was
  // spent for little: the next pieces are read whole, each reading beside
  // the other, before sections are tried again.
  void compareSections(const char* textual, char* source) {
    size_t parting = 0;
    for (size_t k = 0; k < sections_.size(); ++k) {
      if (!hidden_[k] && !withNul_[k] && defaultReadingPlace_->standing() == standings_[k]) {
        comparer_.passOverSameLines(lines_[k]);
        defaultReadingPlace_->standAt(standings_[k + 1]);
      } else {
        ++parting;
        sourceRereadingPlace_->standAt(standings_[k]);
        const std::string_view textualLines(textual, textualEnds_[k] - textual);
        char* const view = bulkRoomIn(defaultReadingBuffer_, textualLines);
        char* sourceEnd = source;
        char* viewEnd = view;
        const std::vector<Cause> causes =
            readForCauses(sections_[k], textualLines, std::move(causes_[k]), sourceEnd, viewEnd);
        comparer_.compareLines(std::string_view(view, viewEnd - view),
                               std::string_view(source, sourceEnd - source), causes);
      }
      textual = textualEnds_[k];
    }
    if (2 * parting > sections_.size()) wholePiecesLeft_ = kWholePiecesAfterPartings;
  }

  // The default output of sideRaw_ into sideOut_, then its reading; the
  // output is let go once read when it is not the one written.
  void readDefaultOutput() {
    sideEnd_ = defaultRemover_->filterLines(sideRaw_, sideOut_);
    const std::string_view textualLines(sideOut_, sideEnd_ - sideOut_);
    sideViewEnd_ =
        defaultReading_->filterLines(textualLines, bulkRoomIn(defaultReadingBuffer_, textualLines));
    if (!keepTextualOutput_) releaseIfLarge(defaultBuffer_);
  }

  static PascalStanding standingOf(const PascalPlace* place) {
    return place ? place->standing() : PascalStanding();
  }

  bool standAlike() const {
    return !sourcePlace_ || !defaultReadingPlace_ ||
           sourcePlace_->standing() == defaultReadingPlace_->standing();
  }

  // Whether any cause that names later lines stands on a line after the
  // first such cause's line: only there can the two readings already stand
  // apart when it comes.
  static bool laterCauseLines(const std::vector<Cause>& causes) {
    const Cause* first = nullptr;
    for (const Cause& cause : causes) {
      if (cause.standsAlone) continue;
      if (first && cause.line != first->line) return true;
      if (!first) first = &cause;
    }
    return false;
  }

  static bool holdsNul(std::string_view lines) {
    return std::memchr(lines.data(), '\0', lines.size()) != nullptr;
  }

  static bool namesLaterLines(const std::vector<Cause>& causes) {
    return std::any_of(causes.begin(), causes.end(),
                       [](const Cause& cause) { return !cause.standsAlone; });
  }

  // `causes` less those, not standing alone, whose line is in `apart` (or on
  // every line when `apart` is empty): there the default output's reading
  // already stood apart from the source's when the line began, so that what
  // its cut did follows from an earlier cause, which goes on naming the
  // lines it breaks.
  static std::vector<Cause> causesOnLinesReadAlike(std::vector<Cause> causes,
                                                   const std::vector<size_t>& apart) {
    std::erase_if(causes, [&](const Cause& cause) {
      return !cause.standsAlone &&
             (apart.empty() || std::find(apart.begin(), apart.end(), cause.line) != apart.end());
    });
    return causes;
  }

  // Reads the raw lines `source` with sourceRereading_ into sourceEnd and their
  // default output `textual` with defaultReading_ into viewEnd, each from where
  // it stands, moving both ends on, and stops at the start of each line with
  // a cause to see whether the two stand alike there. Returns `causes` less
  // those of lines where they do not. The first line of `source` is the
  // comparer's next.
  std::vector<Cause> readForCauses(std::string_view source, std::string_view textual,
                                   std::vector<Cause> causes, char*& sourceEnd, char*& viewEnd) {
    const size_t first = comparer_.linesCompared();
    std::vector<size_t> apart;
    size_t at = first;
    for (const Cause& cause : causes) {
      if (cause.standsAlone || cause.line < at) continue;
      const size_t lines = cause.line - at;
      const size_t sourceBytes = bytesOfLines(source, lines);
      const size_t textualBytes = bytesOfLines(textual, lines);
      sourceEnd = sourceRereading_->filterLines(source.substr(0, sourceBytes), sourceEnd);
      viewEnd = defaultReading_->filterLines(textual.substr(0, textualBytes), viewEnd);
      source.remove_prefix(sourceBytes);
      textual.remove_prefix(textualBytes);
      at = cause.line;
      if (!(sourceRereadingPlace_->standing() == defaultReadingPlace_->standing()))
        apart.push_back(at);
      ++at;  // its line is read with the next stretch
      sourceEnd =
          sourceRereading_->filterLines(source.substr(0, bytesOfLines(source, 1)), sourceEnd);
      viewEnd = defaultReading_->filterLines(textual.substr(0, bytesOfLines(textual, 1)), viewEnd);
      source.remove_prefix(bytesOfLines(source, 1));
      textual.remove_prefix(bytesOfLines(textual, 1));
    }
    sourceEnd = sourceRereading_->filterLines(source, sourceEnd);
    viewEnd = defaultReading_->filterLines(textual, viewEnd);
    if (apart.empty()) return causes;
    return causesOnLinesReadAlike(std::move(causes), apart);
  }

  // The bytes of the first `count` lines of `lines`, each ending in LF (the
  // last perhaps without).
  static size_t bytesOfLines(std::string_view lines, size_t count) {
    size_t bytes = 0;
    for (; count > 0 && bytes < lines.size(); --count) {
      const void* lf = std::memchr(lines.data() + bytes, '\n', lines.size() - bytes);
      bytes = lf ? static_cast<const char*>(lf) - lines.data() + 1 : lines.size();
    }
    return bytes;
  }

  std::unique_ptr<LineFilter> defaultRemover_;  // gives the default output that is compared
  std::unique_ptr<LineFilter> writtenFilter_;   // null when the default output is written
  const bool textualAgain_;                     // a long line goes through defaultRemover_ twice
  // The source and the default output, each read the compiler's way; the
  // source read once more, from a given standing, where a section or a
  // piece may read differently.
  std::unique_ptr<LiteralFilter> sourceReading_;
  std::unique_ptr<LiteralFilter> defaultReading_;
  std::unique_ptr<LiteralFilter> sourceRereading_;
  PascalPlace* const sourcePlace_;
  PascalPlace* const defaultReadingPlace_;
  PascalPlace* const sourceRereadingPlace_;
  // A bulk piece goes in sections, its default output read only where it
  // may read differently: `textual` carries nothing from line to line.
  const bool bySections_;
  const size_t sectionBytes_;
  LineComparer comparer_;
  std::string defaultLine_, sourceReadingLine_, defaultReadingLine_;
  std::vector<char> defaultBuffer_, sourceReadingBuffer_, defaultReadingBuffer_;
  // Above this size, holding a line's output costs more than making it twice.
  static constexpr size_t kLargeLine = size_t{1} << 20;
  std::string_view sideRaw_;
  char* sideOut_ = nullptr;
  const char* sideEnd_ = nullptr;
  const char* sideViewEnd_ = nullptr;
  bool sideBySections_ = false;
  bool keepTextualOutput_ = false;  // the default output is read again once compared
  static constexpr size_t kWholePiecesAfterPartings = 7;
  size_t wholePiecesLeft_ = 0;
  // A bulk piece's sections; for each, where its default output ends,
  // whether it holds a NUL, its lines, whether the source's reading met a
  // "//" that it takes for no marker, and the causes it noted; where that
  // reading stands before each section and behind the last.
  std::vector<std::string_view> sections_;
  std::vector<char*> textualEnds_;
  std::vector<bool> withNul_, hidden_;
  std::vector<size_t> lines_;
  std::vector<std::vector<Cause>> causes_;
  std::vector<PascalStanding> standings_;
  SideThread side_;  // last: stopped before the rest goes
};

}  // namespace

bool reportsStandAlike(const LineFilter& a, const LineFilter& b) {
  const auto* first = dynamic_cast<const PascalReport*>(&a);
  const auto* second = dynamic_cast<const PascalReport*>(&b);
  return first && second && first->standings() == second->standings();
}

std::unique_ptr<LineFilter> makePascalReport(std::unique_ptr<LineFilter> textual,
                                             std::unique_ptr<LineFilter> written, PascalMode mode,
                                             std::function<void(const Warning&)> onWarning,
                                             bool textualAgain, bool twoThreads,
                                             size_t sectionBytes) {
  return std::make_unique<PascalReport>(std::move(textual), std::move(written), mode,
                                        std::move(onWarning), textualAgain, twoThreads,
                                        sectionBytes);
}

}  // namespace mcuclean
