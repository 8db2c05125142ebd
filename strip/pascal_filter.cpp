#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "strip/byte_search.h"
#include "strip/line_shape.h"
#include "strip/pascal_directives.h"
#include "strip/pascal_reading.h"
#include "strip/pascal_scans.h"
#include "strip/pascal_standing.h"
#include "strip/scanning_filter.h"

namespace mcuclean {

namespace {

// The "//" in [from, to) whose bytes may be split by CRs; null if none.
const char* findLineMarker(const char* from, const char* to, const char* end) {
  for (const char* at = from; at < to; ++at) {
    if (*at != '/') continue;
    const char* second = skipCrs(at + 1, end);
    if (second < to && *second == '/') return at;
  }
  return nullptr;
}

using Comment = PascalStanding::Comment;

class PascalFilter final : public ScanningFilter, public PascalPlace, private QuickLinesHost {
 public:
  explicit PascalFilter(const PascalReading& reading)
      : ScanningFilter(reading.quickLines), reading_(reading) {
    reset();
  }

  void reset() override {
    standing_ = PascalStanding();
    standing_.nested = nestsInMode(reading_.mode);
    lines_ = 0;
    hidden_ = false;
    unnoted_ = false;
  }

  // What no line reads once its comment is closed is left out, so that
  // readings that differ only there stand alike.
  PascalStanding standing() const override {
    if (standing_.comment != Comment::None) return standing_;
    PascalStanding inCode;
    inCode.nested = standing_.nested;
    return inCode;
  }

  void standAt(const PascalStanding& standing) override { standing_ = standing; }

  bool takeHiddenMarkers() override { return std::exchange(hidden_, false); }
  bool takeUnnotedMarkers() override { return std::exchange(unnoted_, false); }

  // A plain line in code leaves the reading in code and notes nothing: every
  // "//" on it is a comment marker.
  size_t surveyLines(std::string_view raw, char* scratch) override {
    const size_t before = lines_;
    forgetColumns();
    const char* p = raw.data();
    const char* const end = p + raw.size();
    Index events(p, end, kEventRunBlocks);
    index_ = &events;
    end_ = end;
    while (p < end) {
      if (standing_.comment == Comment::None) {
        p = pascal::plainLinesEnd(p, end, lines_);
        if (p == end) {
          lines_ += end[-1] != '\n';  // a last line without LF
          break;
        }
      }
      char* out = scratch;
      if (const char* lf = quickLine(p, end, out)) {
        ++lines_;
        p = lf + 1;
      } else {
        p = scanEvents(p, end, out);
      }
    }
    index_ = nullptr;
    return lines_ - before;
  }

  char* filterLines(std::string_view raw, char* out) override {
    forgetColumns();
    const char* p = raw.data();
    const char* const end = p + raw.size();
    Index index(p, end);
    index_ = &index;
    end_ = end;
    out = scanLines(
        p, end, out, true, true,
        [&](char* o) {
          // The scan finds its own marks: the index serves only the few lines
          // it leaves to the filter's reading, which short runs suit.
          Index events(p, end, kEventRunBlocks);
          index_ = &events;
          return pascal::quickLines(*this, p, end, o, reading_.removeComments, noting_,
                                    shape_.blankAppended, lines_);
        },
        [&](const char* q, char*& o) { return quickLine(q, end, o); },
        [&](const char* q, char*& o) { return scanEvents(q, end, o); });
    index_ = nullptr;
    return out;
  }

  // What the bulk scan asks of the filter; a line that needs its own reading
  // takes the index.
  bool quickAt() const override { return standing_.comment == Comment::None; }
  const char* eventLine(const char* p, char*& out) override {
    if (const char* lf = lineOfClosedComments(p, end_, out)) {
      ++lines_;
      return lf + 1;
    }
    return scanEvents(p, end_, out);
  }

 private:
  // Every class costs each block that is loaded, so there are only the
  // bytes the code's stops and the block marks need; those hold the stops of
  // comments too, which are searched here as well: most are short, and a
  // search of its own would cost a call each.
  using Index = search::BlockIndex<'\n', '\r', '\0', '/', '\'', '{', '(', '*', '}'>;
  static constexpr size_t kEventRunBlocks = 2;

  // What one line's scan keeps track of besides the filter's state.
  struct Line {
    const char* start;
    LineOutput output;
    const char* removedFrom;  // the opener of a comment being removed on this line, or null
    const char* searchedTo;   // where the search for a "//" in the comment in hand goes on
    char* outStart;           // where the line's output begins
  };

  // Where the output of the source byte `at` stands, in bytes from the line
  // output's start, when the text up to it is kept.
  static size_t outAt(const Line& line, const char* at) {
    const size_t kept = line.output.out - line.outStart;
    return line.output.cut ? kept : kept + (at - line.output.from);
  }

  bool removing() const {
    return standing_.comment != Comment::None && !standing_.kept && reading_.removeComments;
  }

  // The usual line in one step: outside comments, its LF within 64 bytes, no CR but the
  // one before its LF, no NUL, and no comment opener outside its strings
  // before its first "//" outside them. Returns its LF, or null for any other
  // line.
  const char* quickLine(const char* p, const char* end, char*& out) {
    if (!quickLines_ || readingComments() || standing_.comment != Comment::None) return nullptr;
    const Index::Window w = index_->windowAt(p);
    const uint64_t lfs = w.bits<'\n'>();
    if (!lfs) return nullptr;
    const unsigned lf = __builtin_ctzll(lfs);
    const uint64_t line = (lfs & -lfs) - 1;
    const uint64_t crs = w.bits<'\r'>() & line;
    const uint64_t lastByte = uint64_t{1} << lf >> 1;
    if ((crs & ~lastByte) || (w.bits<'\0'>() & line)) return nullptr;
    const uint64_t code = line & ~insideStrings(w.bits<'\''>() & line, line);
    const uint64_t slashes = w.bits<'/'>();
    const uint64_t pairs = slashes & slashes >> 1 & line;
    if (noting_ && (pairs & ~code)) return nullptr;  // a "//" in a string is noted there
    const uint64_t cuts = pairs & code;
    const uint64_t beforeCut = cuts ? (cuts & -cuts) - 1 : line;
    if (w.bits<'{'>() & code & beforeCut) return nullptr;
    // A '(' before the LF has its next byte in the window.
    for (uint64_t parens = w.bits<'('>() & code & beforeCut; parens; parens &= parens - 1)
      if (p[__builtin_ctzll(parens) + 1] == '*') return nullptr;
    const char* stop = p + (cuts ? __builtin_ctzll(cuts) : lf - (crs != 0));
    LineOutput output = LineOutput::ofLine(out, p, end, shape_);
    output.keepTo(stop);
    out = putLineEnd(output.out, cuts == 0, shape_);
    return p + lf;
  }

  // The line in code whose removed "{ }" and "(* *)" comments all close on it,
  // in one step from the marks of its first 64 bytes: each comment outside a
  // string becomes one space, a "//" outside both cuts the rest. Returns its
  // LF, or null for any other line: one whose LF lies behind the 64 bytes, that
  // holds a CR but the one before its LF, a NUL, a directive or IDE marker, a
  // comment not closed on it or one that nests, or when the comments keep their
  // columns or causes are noted. These are the lines the block scan leaves to
  // the reading when comments are removed; most are of this kind.
  const char* lineOfClosedComments(const char* p, const char* end, char*& out) {
    if (!quickLines_ || !reading_.removeComments || reading_.keepColumns || noting_ ||
        readingComments() || standing_.comment != Comment::None)
      return nullptr;
    // The marks of the reading that keeps comments: openers and closers of
    // both kinds, with directives and IDE markers among the bytes it leaves
    // to the filter.
    const QuickMarks m = pascal::marksAt(p, end, false);
    if (!m.lf) return nullptr;
    const unsigned lf = __builtin_ctzll(m.lf);
    const uint64_t line = blocks::below(lf);
    if (m.needsFilter & line) return nullptr;
    const uint64_t crBeforeLf = m.cr & (uint64_t{1} << lf >> 1);
    const uint64_t stops = (m.quotes | m.braces | m.parens | m.cut) & line;
    LineOutput output = LineOutput::ofLine(out, p, end, shape_);
    bool whole = true;  // the text runs to the line's end: no "//" cut it
    for (uint64_t rest = line; const uint64_t next = stops & rest;) {
      const uint64_t at = next & -next;
      const uint64_t behind = line & ~((at << 1) - 1);
      if (m.cut & at) {
        output.keepTo(p + __builtin_ctzll(at));
        whole = false;
        break;
      }
      if (m.quotes & at) {
        // A string not closed on its line ends with it.
        const uint64_t closers = m.quotes & behind;
        rest = closers ? behind & ~(((closers & -closers) << 1) - 1) : 0;
        continue;
      }
      // "(*)" opens a comment that only a later "*)" closes.
      const bool brace = m.braces & at;
      const uint64_t closers = brace ? m.braceEnds & behind : m.parenEnds & behind & ~(at << 2);
      if (!closers) return nullptr;
      const uint64_t close = closers & -closers;
      const uint64_t inside = behind & (close - 1);
      if (standing_.nested && ((brace ? m.braces : m.parens) & inside)) return nullptr;
      output.keepTo(p + __builtin_ctzll(at));
      output.put(' ');
      output.from = p + __builtin_ctzll(close) + 1;
      rest = behind & ~((close << 1) - 1);
    }
    if (whole) output.keepTo(p + lf - (crBeforeLf != 0));
    out = putLineEnd(output.out, whole, shape_);
    return p + lf;
  }

  // The bytes of the line's strings, from each opening quote to its closing
  // one, or to the line's end for one never closed. A doubled quote closes a
  // string and opens the next, which covers the same bytes.
  static uint64_t insideStrings(uint64_t quotes, uint64_t line) {
    uint64_t inside = 0;
    while (quotes) {
      const uint64_t open = quotes & -quotes;
      quotes &= quotes - 1;
      if (!quotes) return inside | (line & ~(open - 1));
      const uint64_t close = quotes & -quotes;
      quotes &= quotes - 1;
      inside |= (close << 1) - open;
    }
    return inside;
  }

  // The line from p byte event by byte event; returns where the next starts.
  const char* scanEvents(const char* p, const char* end, char*& outRef) {
    Line line{p, LineOutput::ofLine(outRef, p, end, shape_), nullptr, p, outRef};
    if (reading_.showOpenComments && standing_.kept) putOpener(line);
    if (readingComments() && standing_.comment != Comment::None && !standing_.kept)
      commentGoesOn(line.output.cut, true);
    const char* q = nullptr;
    while (!(q = step(line, p, end))) {
    }
    std::memcpy(line.output.out, "\r\n", 2);
    outRef = line.output.out + 2;
    ++lines_;
    return q == end ? end : q + 1;
  }

  // Scans from `p` until the state changes or the line ends; returns the
  // line's end (its LF, or end) once it has ended, else null with `p` moved on.
  const char* step(Line& line, const char*& p, const char* end) {
    switch (standing_.comment) {
      case Comment::None:
        return stepCode(line, p, end);
      case Comment::Brace:
        return stepBrace(line, p, end);
      case Comment::Paren:
        return stepParen(line, p, end);
    }
    return end;
  }

  // A marker's bytes were found at `from` and `to` with only CRs between
  // them; kept text leaves those CRs out.
  void dropCrsBetween(Line& line, const char* from, const char* to) const {
    if (to != from && !removing()) {
      line.output.keepTo(from);
      line.output.from = to;
    }
  }

  // The line ends at `q` (its LF or end) in code, a string or a comment.
  const char* endLine(Line& line, const char* q, const char* end) {
    if (standing_.comment != Comment::None) noteMarkerBeforeCloser(line, q, end, false);
    if (!removing()) {
      line.output.keepToEnd(q, shape_);
    } else if (reading_.showOpenComments && line.removedFrom) {
      putOpener(line);
    }
    return q;
  }

  void putOpener(Line& line) const {
    line.output.put(standing_.comment == Comment::Brace ? '{' : '(');
    if (standing_.comment == Comment::Paren) line.output.put('*');
  }

  const char* stepCode(Line& line, const char*& p, const char* end) {
    for (;;) {
      const char* q = index_->find<'\n', '\r', '\0', '/', '\'', '{', '('>(p);
      if (q == end || *q == '\n') return endLine(line, q, end);
      p = q + 1;
      if (line.output.keepLayoutByte(q)) continue;
      switch (*q) {
        case '\'':
          if (const char* lineEnd = skipString(line, p, end)) return lineEnd;
          break;
        case '/': {
          const char* second = skipCrs(p, end);
          if (second == end || *second != '/') break;
          line.output.keepTo(q);
          if (readingComments())
            commentOpens(q - line.start, outAt(line, q), line.output.cut, false, 2, true);
          return index_->find<'\n'>(second);
        }
        case '{':
          openComment(line, Comment::Brace, q, p, end);
          return nullptr;
        case '(': {
          const char* star = skipCrs(p, end);
          if (star == end || *star != '*') break;
          p = star + 1;
          openComment(line, Comment::Paren, q, p, end);
          dropCrsBetween(line, q + 1, star);
          return nullptr;
        }
      }
    }
  }

  // From behind an opening quote to behind its closing one; returns the
  // line's end instead when the string runs to it. A doubled quote is a
  // closed string followed by an opened one, which reads the same.
  const char* skipString(Line& line, const char*& p, const char* end) {
    const char* const opened = p - 1;
    for (;;) {
      const char* q = index_->find<'\n', '\r', '\0', '\''>(p);
      if (q == end || *q == '\n') {
        noteMarkerInString(line, opened, q, end);
        return endLine(line, q, end);
      }
      p = q + 1;
      if (line.output.keepLayoutByte(q)) continue;
      noteMarkerInString(line, opened, q, end);
      return nullptr;
    }
  }

  // `opener` is the comment's '{' or '(', `body` the byte behind "{" or "(*".
  void openComment(Line& line, Comment kind, const char* opener, const char* body,
                   const char* end) {
    standing_.comment = kind;
    standing_.depth = 1;
    const char* first = skipCrs(body, end);
    const bool directive = first < end && *first == '$';
    standing_.directive = directive;
    standing_.macro = false;
    standing_.kept = directive || (kind == Comment::Brace && first < end && *first == '%');
    if (directive) followDirective(first + 1, end);
    line.searchedTo = body;
    if (removing()) {
      line.output.keepTo(opener);
      line.removedFrom = opener;
    }
    // Directives and IDE markers are no comments to the keep rules: they
    // are always kept.
    if (readingComments() && !standing_.kept)
      commentOpens(opener - line.start, outAt(line, opener), line.output.cut, true, body - opener);
  }

  void followDirective(const char* behindDollar, const char* end) {
    char words[64];
    size_t size = 0;
    for (const char* q = behindDollar; q < end && *q != '\n' && size < sizeof words; ++q)
      if (*q != '\r') words[size++] = *q;
    const std::string_view text(words, size);
    if (const std::optional<bool> nesting = nestingSetByDirective(text))
      standing_.nested = *nesting;
    standing_.macro = definesMacro(text);
  }

  // The comment in hand closes with the byte before `after`.
  void closeComment(Line& line, const char* closer, const char* after, const char* end) {
    noteMarkerBeforeCloser(line, closer, end, true);
    if (removing()) {
      if (reading_.keepColumns) {
        putBlanksFor(line.output, line.removedFrom ? line.removedFrom : line.start, after);
      } else if (line.removedFrom) {
        line.output.put(' ');  // the line end stands for it when the comment came from before
      }
      line.removedFrom = nullptr;
      line.output.from = after;
    }
    if (readingComments() && !standing_.kept) commentCloses(after - line.start, outAt(line, after));
    standing_.comment = Comment::None;
    standing_.kept = false;
  }

  const char* stepBrace(Line& line, const char*& p, const char* end) {
    const bool nested = standing_.nested || standing_.macro;
    for (;;) {
      const char* q = nested ? index_->find<'\n', '\r', '\0', '{', '}'>(p)
                             : index_->find<'\n', '\r', '\0', '}'>(p);
      if (q == end || *q == '\n') return endLine(line, q, end);
      p = q + 1;
      if (!removing() && line.output.keepLayoutByte(q)) continue;
      if (*q == '{') {
        ++standing_.depth;
      } else if (*q == '}') {
        if (nested && --standing_.depth > 0) {
          noteMarkerBeforeCloser(line, q, end, true);
          continue;
        }
        closeComment(line, q, p, end);
        return nullptr;
      }
    }
  }

  const char* stepParen(Line& line, const char*& p, const char* end) {
    for (;;) {
      const char* q = standing_.nested ? index_->find<'\n', '\r', '\0', '(', '*'>(p)
                                       : index_->find<'\n', '\r', '\0', '*'>(p);
      if (q == end || *q == '\n') return endLine(line, q, end);
      p = q + 1;
      if (!removing() && line.output.keepLayoutByte(q)) continue;
      const char* star = q;
      if (*q == '(') {
        star = skipCrs(p, end);
        if (star == end || *star != '*') continue;
        dropCrsBetween(line, p, star);
        p = star + 1;
        const char* next = skipCrs(p, end);
        if (next == end || *next != ')') {
          ++standing_.depth;
          continue;
        }
      } else if (*q != '*') {
        continue;
      }
      // "*)", also as the last two bytes of "(*)".
      const char* paren = skipCrs(star + 1, end);
      if (paren == end || *paren != ')') continue;
      dropCrsBetween(line, star + 1, paren);
      p = paren + 1;
      if (standing_.nested && --standing_.depth > 0) {
        noteMarkerBeforeCloser(line, star, end, true);
        continue;
      }
      closeComment(line, star, p, end);
      return nullptr;
    }
  }

  const char* commentKind() const {
    if (standing_.directive) return "a directive";
    if (standing_.kept) return "an IDE marker";
    return standing_.comment == Comment::Brace ? "a { } comment" : "a (* *) comment";
  }

  // A "//" in the comment in hand before `to` on this line cuts the closer at
  // `to` (when `closes`), or only the line, which matters where the comment's
  // text is kept: in a directive or IDE marker.
  void noteMarkerBeforeCloser(Line& line, const char* to, const char* end, bool closes) {
    const char* from = line.searchedTo < line.start ? line.start : line.searchedTo;
    line.searchedTo = to;
    if (!noting_) return;
    const char* marker = findLineMarker(from, to, end);
    if (!marker) return;
    hidden_ = true;
    if (closes || standing_.kept) {
      note(lines_, line.start, marker,
           std::string("'//' inside ") + commentKind() +
               (closes ? " cuts its closer" : " cuts the line here"));
    } else {
      unnoted_ = true;
    }
  }

  void noteMarkerInString(const Line& line, const char* opened, const char* closed,
                          const char* end) {
    if (!noting_) return;
    if (const char* marker = findLineMarker(opened + 1, closed, end)) {
      hidden_ = true;
      note(lines_, line.start, marker, "'//' inside a quoted string cuts the line here");
    }
  }

  const PascalReading reading_;
  PascalStanding standing_;
  bool hidden_ = false;   // a "//" met that this reading takes for no marker
  bool unnoted_ = false;  // one of those that noted no cause
  Index* index_ = nullptr;
  const char* end_ = nullptr;  // the bulk call's
};

}  // namespace

std::unique_ptr<LiteralFilter> makePascalFilter(const PascalReading& reading) {
  return std::make_unique<PascalFilter>(reading);
}

}  // namespace mcuclean
