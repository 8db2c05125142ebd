#include "strip/quote_filter.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "strip/byte_search.h"
#include "strip/line_shape.h"
#include "strip/marker_scan.h"
#include "strip/quick_lines.h"
#include "strip/quote_scans.h"
#include "strip/scanning_filter.h"

namespace mcuclean {

namespace {

// A51: a line comment marker that counts only outside quotes.
struct A51Language : A51Marker {
  // An assembler that runs the C preprocessor joins the next line to a
  // comment ending in a backslash.
  static constexpr bool kSpliceMatters = true;
  static char* scanLines(std::string_view raw, char* out, LineShape shape) {
    return bulk::a51ScanLines(raw, out, shape);
  }
  static char* quickLines(QuickLinesHost& host, const char* begin, const char* end, char* out,
                          bool blank, size_t& lines) {
    return a51::quickLines(host, begin, end, out, blank, lines);
  }
  using Index = search::BlockIndex<'\n', '\r', '\0', ';', '\'', '"'>;
  static const char* findQuote(const char* p, const char* end) {
    return search::findAny<'\'', '"'>(p, end);
  }
  // While causes are noted, also a NUL and the bytes with which a comment
  // may say something to the C preprocessor: a backslash, or the slash of a
  // C comment marker.
  static const char* findStopWhileNoting(const char* p, const char* end) {
    return search::findAny<'\'', '"', '\\', '\0', '/'>(p, end);
  }
  static const char* findInCode(Index& index, const char* p) {
    return index.find<'\n', '\r', '\0', ';', '\'', '"'>(p);
  }
  static bool isQuote(char c) { return c == '\'' || c == '"'; }
  static uint64_t quoteBits(const Index::Window& w) { return w.bits<'\'', '"'>(); }
  static uint64_t markerBits(const Index::Window& w) { return w.bits<';'>(); }
};

template <class Index>
const char* findInQuote(Index& index, char quote, const char* p) {
  return quote == '\'' ? index.template find<'\n', '\r', '\0', '\''>(p)
                       : index.template find<'\n', '\r', '\0', '"'>(p);
}

// The marker's first byte is at `at`: whether the rest of it follows, with CRs
// between its bytes skipped. Returns its last byte, or null.
template <class Language>
const char* markerAt(const char* at, const char* end) {
  if constexpr (Language::kText.size() == 1) {
    return at;
  } else {
    const char* second = skipCrs(at + 1, end);
    return second < end && *second == Language::kText[1] ? second : nullptr;
  }
}

template <class Language>
class QuoteFilter final : public ScanningFilter, private QuickLinesHost {
 public:
  explicit QuoteFilter(bool quickLines) : ScanningFilter(quickLines) {}

  void reset() override { lines_ = 0; }

  char* filterLines(std::string_view raw, char* out) override {
    forgetColumns();
    const char* p = raw.data();
    const char* const end = p + raw.size();
    if (quickLines_ && !readingComments()) return byStretches(p, end, out);
    return read(p, end, out);
  }

  // Nothing is carried from line to line, and a line where no cause is noted
  // reads as the default filter reads it.
  bool readsAsDefaultWhereQuiet() const override { return true; }
  std::optional<bool> blockStateBetweenLines() const override { return false; }

  // What the block scan asks of the filter.
  bool quickAt() const override { return true; }
  const char* eventLine(const char* lineStart, char*& out) override {
    return readEventLine(
        lineStart, out, [this](const char* q, char*& o) { return eventLine(*index_, q, end_, o); });
  }

 private:
  // Shorter stretches without quotes go through the reading with the quotes
  // around them: each switch of scans costs a call and a new index.
  static constexpr size_t kProbe = 2048;

  // A line without a quote holds nothing but what the default filter cuts at,
  // and is cut the same way: the stretches of such lines go through the
  // default filter's scan in this filter's shape, which need not look for
  // quotes, and the lines with quotes through this reading. While causes are
  // noted, a line with a NUL, or for A51 a backslash, goes through this
  // reading too, since a NUL and a comment ending in a backslash are noted,
  // and the lines of the stretches are counted for the causes after them.
  char* byStretches(const char* p, const char* end, char* out) {
    while (p < end) {
      const char* quote = findStop(p, end);
      const char* const readFrom = quote == end ? end : lineStartOf(p, quote);
      if (readFrom != p) {
        out = Language::scanLines({p, static_cast<size_t>(readFrom - p)}, out, shape_);
        // A last line without LF counts too.
        if (noting_) lines_ += countLineFeeds(p, readFrom) + (readFrom[-1] != '\n');
      }
      if (quote == end) break;
      const char* const readTo = readingEnd(quote, end);
      out = read(readFrom, readTo, out);
      p = readTo;
    }
    return out;
  }

  // Where the reading of the lines from the one holding the stop at `stop`
  // ends: at the first window of kProbe bytes without a stop, so that every
  // stretch without one of 2 * kProbe bytes or more goes to the scan. A window
  // is searched only up to its first stop, so that lines dense with stops
  // cost one short search per window.
  const char* readingEnd(const char* stop, const char* end) const {
    const char* from = lineAfter(stop, end);
    while (from < end) {
      const char* limit = static_cast<size_t>(end - from) > kProbe ? from + kProbe : end;
      if (findStop(from, limit) == limit) return lineAfter(from - 1, end);
      from = limit;
    }
    return end;
  }

  const char* findStop(const char* p, const char* end) const {
    if (noting_) return Language::findStopWhileNoting(p, end);
    return Language::findQuote(p, end);
  }

  static const char* lineStartOf(const char* from, const char* at) {
    const void* lf = memrchr(from, '\n', at - from);
    return lf ? static_cast<const char*>(lf) + 1 : from;
  }
  static const char* lineAfter(const char* at, const char* end) {
    const void* lf = std::memchr(at, '\n', end - at);
    return lf ? static_cast<const char*>(lf) + 1 : end;
  }

  // The lines of [p, end) through this reading.
  char* read(const char* p, const char* end, char* out) {
    typename Language::Index index(p, end);
    index_ = &index;
    end_ = end;
    out = scanLines(
        p, end, out, true, false, [&](char* o) { return blockScan(index, p, end, o); },
        [&](const char* q, char*& o) { return quickLine(index, q, end, o); },
        [&](const char* q, char*& o) { return eventLine(index, q, end, o); });
    index_ = nullptr;
    return out;
  }

  // The usual lines of [p, end) a block at a time: the scan finds each
  // block's marks from its bytes as it goes, and the index serves only the
  // few lines it leaves to this reading, which short runs suit.
  char* blockScan(typename Language::Index& index, const char* p, const char* end, char* out) {
    typename Language::Index events(p, end, kEventRunBlocks);
    index_ = &events;
    out = Language::quickLines(*this, p, end, out, shape_.blankAppended, lines_);
    index_ = &index;
    return out;
  }
  static constexpr size_t kEventRunBlocks = 2;

  // The usual line in one step: its LF lies within 64 bytes, it holds no CR but the one
  // before its LF, no NUL, and no quote before its first marker, so it comes
  // out as the default filter gives it. Returns its end, or null for any
  // other line.
  const char* quickLine(typename Language::Index& index, const char* p, const char* end,
                        char*& out) const {
    if (!quickLines_ || readingComments()) return nullptr;
    const typename Language::Index::Window w = index.windowAt(p);
    const uint64_t lfs = w.template bits<'\n'>();
    if (!lfs) return nullptr;
    const unsigned lf = __builtin_ctzll(lfs);
    const uint64_t line = (lfs & -lfs) - 1;
    const uint64_t crs = w.template bits<'\r'>() & line;
    const uint64_t lastByte = uint64_t{1} << lf >> 1;
    if ((crs & ~lastByte) || (w.template bits<'\0'>() & line)) return nullptr;
    const uint64_t cuts = Language::markerBits(w) & line;
    const uint64_t beforeCut = cuts ? (cuts & -cuts) - 1 : line;
    if (Language::quoteBits(w) & beforeCut) return nullptr;
    if (Language::kSpliceMatters && noting_ && cuts &&
        speaksToPreprocessor(p + __builtin_ctzll(cuts) + 1, p + lf))
      return nullptr;
    const char* stop = p + (cuts ? __builtin_ctzll(cuts) : lf - (crs != 0));
    LineOutput output = LineOutput::ofLine(out, p, end, shape_);
    output.keepTo(stop);
    out = putLineEnd(output.out, cuts == 0, shape_);
    return p + lf;
  }

  // The line from p byte event by byte event; returns where the next starts.
  const char* eventLine(typename Language::Index& index, const char* p, const char* end,
                        char*& outRef) {
    const char* const lineStart = p;
    char* const outStart = outRef;
    LineOutput line = LineOutput::ofLine(outRef, p, end, shape_);
    char quote = 0;
    const char* quoteStart = nullptr;
    const char* lineEnd = nullptr;
    for (;;) {
      const char* q = quote ? findInQuote(index, quote, p) : Language::findInCode(index, p);
      if (q == end || *q == '\n') {
        if (quote) noteMarkers(lineStart, quoteStart, q, end);
        line.keepToEnd(q, shape_);
        lineEnd = q;
        break;
      }
      const char c = *q;
      p = q + 1;
      if (*q == '\0') noteNul(lines_, lineStart, q, quote ? " inside a quoted string" : "");
      if (line.keepLayoutByte(q)) continue;
      if (quote) {
        if (c == quote) {
          noteMarkers(lineStart, quoteStart, q, end);
          quote = 0;
        }
      } else if (Language::isQuote(c)) {
        quote = c;
        quoteStart = q;
      } else if (markerAt<Language>(q, end)) {
        line.keepTo(q);
        if (readingComments())
          commentOpens(q - lineStart, line.out - outStart, line.cut, false, Language::kText.size(),
                       true);
        lineEnd = index.template find<'\n'>(q);
        if (Language::kSpliceMatters && noting_) notePreprocessed(lineStart, q, lineEnd);
        break;
      }
    }
    std::memcpy(line.out, "\r\n", 2);
    outRef = line.out + 2;
    ++lines_;
    return lineEnd == end ? end : lineEnd + 1;
  }

  // What the C preprocessor reads in a comment from `from` to `lineEnd`
  // that the cut changes: a backslash at its end, or a C comment marker in it.
  static bool speaksToPreprocessor(const char* from, const char* lineEnd) {
    return endsInBackslash(from, lineEnd) || cMarkerIn(from, lineEnd);
  }

  // The comment opened by the ';' at `semicolon`, its line ending at `lineEnd`,
  // is one the C preprocessor reads otherwise than the assembler: the next
  // line joined to it, or a C comment opened, closed or begun inside it, so
  // that cutting it brings back to life, or hides, what the preprocessor
  // would not.
  void notePreprocessed(const char* lineStart, const char* semicolon, const char* lineEnd) {
    if (endsInBackslash(semicolon + 1, lineEnd)) {
      note(lines_, lineStart, semicolon,
           "comment ends in a backslash: an assembler that runs the C preprocessor also "
           "treats the next line as comment",
           true);
    } else if (const char* marker = cMarkerIn(semicolon + 1, lineEnd)) {
      note(lines_, lineStart, marker, cMarkerText(marker, lineEnd), true);
    }
  }

  // The first "/*", "*/" or "//" in [from, lineEnd), its bytes perhaps split
  // by CRs; null if none.
  static const char* cMarkerIn(const char* from, const char* lineEnd) {
    for (const char* q = from; q < lineEnd; ++q) {
      if (*q != '/' && *q != '*') continue;
      const char* next = skipCrs(q + 1, lineEnd);
      if (next == lineEnd) return nullptr;
      if (*q == '/' ? *next == '*' || *next == '/' : *next == '/') return q;
    }
    return nullptr;
  }

  static std::string cMarkerText(const char* marker, const char* lineEnd) {
    const char second = *skipCrs(marker + 1, lineEnd);
    if (*marker == '*')
      return "'*/' inside a comment: an assembler that runs the C preprocessor ends a C "
             "comment here";
    if (second == '*')
      return "'/*' inside a comment: an assembler that runs the C preprocessor also treats "
             "the lines up to the next '*/' as comment";
    return "'//' inside a comment: an assembler that runs the C preprocessor reads a C line "
           "comment here";
  }

  // The last byte of [from, lineEnd) that is no blank or CR is a backslash:
  // the C preprocessor splices the line, also with blanks behind it.
  static bool endsInBackslash(const char* from, const char* lineEnd) {
    const char* q = lineEnd;
    while (q > from && (isBlank(q[-1]) || q[-1] == '\r')) --q;
    return q > from && q[-1] == '\\';
  }

  // A marker inside the quotes (quote, q) is where the default filter cuts.
  void noteMarkers(const char* lineStart, const char* quote, const char* q, const char* end) {
    if (!noting_) return;
    for (const char* at = quote + 1; at < q; ++at) {
      if (*at == Language::kText[0] && markerAt<Language>(at, end)) {
        // Built by appending: gcc 12 warns falsely (-Wrestrict) on the chained '+'.
        std::string text = "'";
        text.append(Language::kText);
        text.append("' inside a quoted string cuts the line here");
        note(lines_, lineStart, at, std::move(text));
        return;
      }
    }
  }

  typename Language::Index* index_ = nullptr;  // the bulk call's, while quickLines runs
  const char* end_ = nullptr;
};

}  // namespace

std::unique_ptr<LiteralFilter> makeA51LiteralFilter(bool quickLines) {
  return std::make_unique<QuoteFilter<A51Language>>(quickLines);
}

}  // namespace mcuclean
