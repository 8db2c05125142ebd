// The bulk scan of the C/C++ literal-aware filter for its usual lines: code
// and block comments, with "//" comments and plain literals that close on
// their line, go a 64-byte block at once; a line that holds anything else
// (a splice, a CR inside it, a NUL, a literal with a prefix or with no end
// on its line, a marker split by a CR) goes through the filter's own
// reading. Internal to the core.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "strip/cpp_directives.h"
#include "strip/cpp_header_names.h"
#include "strip/cpp_tokens.h"
#include "strip/line_shape.h"
#include "strip/quick_lines.h"

namespace mcuclean {

// The bytes of a 64-byte block that matter to a usual C/C++ line.
struct CppQuickMarks {
  uint64_t lf;
  uint64_t crBeforeLf;   // LFs that have a CR right before them in the block
  uint64_t lineComment;  // the first '/' of "//"
  uint64_t opener;       // the '/' of "/*"
  uint64_t closer;       // the '*' of "*/"
  uint64_t hard;         // a byte that only the filter's own reading can take
  uint64_t doubleQuotes, singleQuotes, backslashes;
  uint64_t hashes;   // a '#': a line with none before a marker is no directive
  uint64_t crAtEnd;  // bit 0: the block ends in a CR
};

// The marks of the block the window starts; crBehind (bit 0) says that the
// block before ended in a CR.
template <class Window>
MCUCLEAN_INLINE CppQuickMarks cppQuickMarks(const Window& w, uint64_t crBehind) {
  const uint64_t lfs = w.template bits<'\n'>();
  const uint64_t crs = w.template bits<'\r'>();
  const uint64_t slashes = w.template bits<'/'>();
  const uint64_t stars = w.template bits<'*'>();
  const uint64_t backslashes = w.template bits<'\\'>();
  const uint64_t beforeSlash = beforeAny<'/'>(w);
  // A backslash that ends its line's text splices; one of the last two bytes
  // of the block may, too.
  const uint64_t splices = backslashes & (lfs >> 1 | (crs >> 1 & lfs >> 2) | uint64_t{3} << 62);
  CppQuickMarks m;
  m.lf = lfs;
  m.crBeforeLf = lfs & (crs << 1 | crBehind);
  m.lineComment = slashes & beforeSlash;
  m.opener = slashes & beforeAny<'*'>(w);
  m.closer = stars & beforeSlash;
  m.hard = layoutBytesToRead(w, crs) | ((slashes | stars) & beforeAny<'\r'>(w)) | splices;
  m.doubleQuotes = w.template bits<'"'>();
  m.singleQuotes = w.template bits<'\''>();
  m.backslashes = backslashes;
  m.hashes = w.template bits<'#'>();
  m.crAtEnd = crs >> 63;
  return m;
}

// Where the literal whose text goes on from `from` in the block closes: the
// position of its closing quote (a double quote for `dual`); 64 when it goes
// on into the next block; -1 when it meets a hard byte or its LF first. A
// backslash escapes the byte behind it; one in the last two bytes of the block
// is hard, so that the byte it escapes lies in the block.
MCUCLEAN_INLINE int literalEnd(const CppQuickMarks& m, bool dual, unsigned from) {
  const uint64_t same = dual ? m.doubleQuotes : m.singleQuotes;
  const uint64_t after = quick::from(from);
  const uint64_t lfs = m.lf & after;
  const uint64_t onLine = after & ((lfs & -lfs) - 1);  // all from `from` on when no LF follows
  for (uint64_t stops = (same | m.backslashes | m.hard) & onLine; stops;) {
    const uint64_t at = stops & -stops;
    if (m.hard & at) return -1;
    if (same & at) return std::countr_zero(at);
    const uint64_t escaped = at << 1;
    if (!(escaped & onLine) || (m.hard & escaped)) return -1;
    stops &= ~((escaped << 1) - 1);
  }
  return lfs ? -1 : 64;
}

// std::popcount for a build without the instruction, where it is a library
// call that costs more than these few steps.
MCUCLEAN_INLINE unsigned bitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
  return (x * 0x0101010101010101) >> 56;
}

// Stores `count` CR LF pairs, and up to 14 bytes of more such pairs behind
// them: the output has room behind what is written (kBulkSlack).
MCUCLEAN_INLINE void putEmptyLines(char* out, unsigned count) {
  static constexpr char kPairs[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  for (unsigned i = 0; i < 2 * count; i += 16) std::memcpy(out + i, kPairs, 16);
}

// Whether one of the backslashes, bits of the block at `block`, is followed by
// blanks (and CRs) up to its line's end: a splice that the marks do not show.
inline bool splicesWithBlanks(uint64_t backslashes, const char* block, const char* end) {
  for (; backslashes; backslashes &= backslashes - 1) {
    const char* q = block + std::countr_zero(backslashes) + 1;
    if (q == end || !isBlank(*q)) continue;
    while (q < end && (isBlank(*q) || *q == '\r')) ++q;
    if (q == end || *q == '\n') return true;
  }
  return false;
}

// Whether the comment marker at `marker` follows a backslash in [from,
// marker), blanks aside: where nothing but blanks stays behind the removed
// comment, the line then ends in a splice that the source does not have.
MCUCLEAN_INLINE bool followsBackslash(const char* from, const char* marker) {
  while (marker > from && isBlank(marker[-1])) --marker;
  return marker > from && marker[-1] == '\\';
}

// Whether removing the block comment that opened on its line leaves two
// non-blank bytes side by side: the output so far (from lineOut to out) ends
// in one, and the byte behind the comment, at `behind`, is one.
MCUCLEAN_INLINE bool joinsNonBlanks(const char* lineOut, const char* out, const char* behind,
                                    const char* end) {
  const char* next = skipCrs(behind, end);
  return next < end && *next != '\n' && !isBlank(*next) && out != lineOut && !isBlank(out[-1]);
}

// The markers ("//", "/*", "*/") that lie wholly inside the literal whose
// text in the block runs from `from` up to its closing quote at `close` (64
// when it goes on into the next block): a marker's first byte is flagged when
// its second byte follows, in the block or as the next one's first.
MCUCLEAN_INLINE uint64_t markersInLiteral(const CppQuickMarks& m, unsigned from, int close) {
  const uint64_t inside =
      close == 64 ? quick::from(from) : quick::from(from) & quick::below(close < 1 ? 0 : close - 1);
  return (m.lineComment | m.opener | m.closer) & inside;
}

namespace cpp_quick {

// What the scan stands in at its position.
enum class At : unsigned char { Code, Block, LineComment, Literal };

// Where the block scan of the C/C++ usual lines stands, and its steps: one
// per state, each of which reads the block from the position on and returns
// false when the line in hand needs the filter's own reading (which then reads
// it from its start, over what was copied of it). While causes are noted, the
// scan has the filter note the first marker inside each plain literal, and a
// line with any other cause goes through the filter's own reading (a block
// comment between two non-blank bytes, among others), which then notes the
// line's causes anew; the filter's line count is kept up to date for it.
template <class Filter, class Index, bool kNoting>
class Scan {
 public:
  Scan(Filter& filter, Index& index, const char* begin, const char* end, char* out)
      : filter_(filter),
        index_(index),
        begin_(begin),
        end_(end),
        quickEnd_(lastLineStart(begin, end)),
        putSpaces_(!(noting_ && filter.leavesOutIdleSpaces())),
        shape_(filter.lineShape()),
        out_(out),
        block_(begin) {
    at_ = filter.inBlock() ? At::Block : At::Code;
    startLine(begin);
  }

  // Runs the scan over [begin, end); returns the output's end.
  MCUCLEAN_INLINE char* run() {
    if (begin_ < end_ && (quickEnd_ == begin_ || !filter_.quickAt())) readLines();
    while (block_ < quickEnd_) {
      const CppQuickMarks m = cppQuickMarks(index_.blockAt(block_), crBehind_);
      if (!usualLinesOfBlock(m)) {
        readLines();
        continue;
      }
      crBehind_ = m.crAtEnd;
      hashBehind_ = lineStart_ < block_ ? hashBehind_ || m.hashes
                                        : (m.hashes & quick::from(lineStart_ - block_)) != 0;
      block_ += 64;
      pos_ = pos_ > 64 ? pos_ - 64 : 0;
    }
    if (lineStart_ < end_) {
      readLines();
    } else if (filter_.quickAt()) {
      filter_.setInBlock(at_ == At::Block);
    }
    filter_.quickLinesDone(quick_);
    return out_;
  }

 private:
  // Where the usual scan may run: the bytes after the last LF go through the
  // filter's own reading, which also ends a last line without LF.
  static const char* lastLineStart(const char* begin, const char* end) {
    while (end > begin && end[-1] != '\n') --end;
    return end;
  }

  // The block at block_, whose marks are m, from pos_ on, step by step; false
  // when the line in hand needs the filter's own reading.
  MCUCLEAN_INLINE bool usualLinesOfBlock(const CppQuickMarks& m) {
    const unsigned len = end_ - block_ < 64 ? end_ - block_ : 64;
    while (pos_ < len) {
      if (at_ == At::Code) [[likely]] {
        if (!codeStep(m, len)) return false;
      } else if (at_ == At::LineComment) {
        if (!lineCommentStep(m, len)) return false;
      } else if (at_ == At::Literal) {
        if (!literalStep(m, len)) return false;
      } else if (!blockStep(m, len)) {
        return false;
      }
    }
    if ((at_ == At::Code || at_ == At::Literal) && from_ < block_ + len) {
      keepTo(block_ + len);
      from_ = block_ + len;
    }
    return true;
  }

  // The line in code from pos_ up to its LF, its "//", a block comment that
  // does not close on it, or a literal that goes on into the next block, with
  // its plain literals and the block comments that close on it in between:
  // whether a line holds a comment is as good as random, so no branch asks.
  // False for a line that needs the filter's own reading: one with a hard
  // byte, or a literal with a prefix or without its end on the line.
  MCUCLEAN_INLINE bool codeStep(const CppQuickMarks& m, unsigned len) {
    const uint64_t lfs = m.lf & quick::from(pos_);
    const uint64_t lfBit = lfs & -lfs;
    const uint64_t line = quick::from(pos_) & (lfBit - 1);  // to the block's end when it goes on
    if (m.hard & line) return false;
    uint64_t cuts = m.lineComment & line;
    for (uint64_t rest = line;;) {
      const uint64_t spans =
          (m.opener | m.doubleQuotes | m.singleQuotes) & rest & ((cuts & -cuts) - 1);
      if (!spans) break;
      const unsigned open = std::countr_zero(spans);
      const Span span =
          (m.opener & spans & -spans) ? passBlockComment(m, line, open) : passLiteral(m, open, len);
      if (span == Span::NeedsFilter) return false;
      if (span == Span::LeavesBlock) return true;
      rest &= quick::from(pos_);
      cuts &= rest;
      if (pos_ >= 64) return true;
    }
    return endCodePiece(m, lfBit, cuts, len);
  }

  // How a block comment or literal in code ends for the step.
  enum class Span : unsigned char {
    Passed,       // it closed: the step goes on at pos_
    LeavesBlock,  // it goes on into the next block, in the state at_ names
    NeedsFilter,  // the line needs the filter's own reading
  };

  // The block comment whose '/' is at `open`, on the line piece `line`.
  MCUCLEAN_INLINE Span passBlockComment(const CppQuickMarks& m, uint64_t line, unsigned open) {
    if (mayBeHeaderName(m, open) && insideHeaderName(lineStart_, block_ + open, end_))
      return Span::NeedsFilter;
    if (noting_ && followsBackslash(lineStart_, block_ + open)) return Span::NeedsFilter;
    // Behind the '*', so that "/*/" does not close.
    const uint64_t closers = m.closer & line & quick::from(open + 2);
    keepTo(block_ + open);
    const unsigned behind =
        std::countr_zero(closers) + 2;  // behind the '/', maybe in the next block
    if (noting_ && closers && joinsNonBlanks(lineOut_, out_, block_ + behind, end_))
      return Span::NeedsFilter;
    if (!closers) {
      // A directive goes on through a comment over lines: the filter's own.
      if (startsDirective(lineStart_, end_, false)) return Span::NeedsFilter;
      at_ = At::Block;
      openedHere_ = true;
      pos_ = open + 2;
      return Span::LeavesBlock;
    }
    *out_ = ' ';  // the standards put one space where the comment was
    out_ += putSpaces_;
    from_ = block_ + behind;
    pos_ = behind;
    return Span::Passed;
  }

  // The literal whose opening quote is at `open`.
  MCUCLEAN_INLINE Span passLiteral(const CppQuickMarks& m, unsigned open, unsigned len) {
    const char* q = block_ + open;
    // As the event steps read a literal: see there.
    if (q > lineStart_ && (isIdentifierByte(q[-1]) || q[-1] == '.' || q[-1] == '+' || q[-1] == '-'))
      return Span::NeedsFilter;
    const bool isString = (m.doubleQuotes >> open) & 1;
    const int close = literalEnd(m, isString, open + 1);
    if (close < 0) return Span::NeedsFilter;
    literalNoted_ = false;
    if (noting_) noteMarkerInLiteral(m, open + 1, close, isString);
    if (close == 64) {
      at_ = At::Literal;
      dual_ = isString;
      pos_ = len;
      return Span::LeavesBlock;
    }
    pos_ = close + 1;
    return Span::Passed;
  }

  // The code piece from from_ up to its first cut (of `cuts`) or its LF
  // (`lfBit`, none when the line goes on into the next block).
  MCUCLEAN_INLINE bool endCodePiece(const CppQuickMarks& m, uint64_t lfBit, uint64_t cuts,
                                    unsigned len) {
    const unsigned to = lfBit ? std::countr_zero(lfBit) : len;
    const unsigned cut = std::countr_zero(cuts);  // 64 for none
    if (cut < to && mayBeHeaderName(m, cut) && insideHeaderName(lineStart_, block_ + cut, end_))
      return false;
    // "//*" is noted as a line that C89 reads otherwise, and so is a comment
    // behind a backslash.
    if (noting_ && cut < to &&
        ((end_ - block_ > cut + 2 && block_[cut + 2] == '*') ||
         followsBackslash(lineStart_, block_ + cut)))
      return false;
    from_ = keepTo(block_ + (cut < to ? cut : to));
    if (!lfBit) {
      if (cuts) {
        out_ = putLineEnd(out_, false);
        at_ = At::LineComment;
      }
      pos_ = len;
      return true;
    }
    if (endsInBlank(lineStart_, block_ + to) && spliceAtEnd(lineStart_, block_ + to)) return false;
    out_ -= (cuts == 0) & ((m.crBeforeLf >> to) & 1);
    endLine(to, cuts == 0);
    return true;
  }

  // A "//" comment from pos_ up to its LF.
  MCUCLEAN_INLINE bool lineCommentStep(const CppQuickMarks& m, unsigned len) {
    // A splice or a lone CR matters here too.
    const uint64_t events = (m.lf | m.hard) & quick::from(pos_);
    if (!events) {
      pos_ = len;
      return true;
    }
    if (m.hard & events & -events) return false;
    // A backslash and blanks before the LF splice the comment on too.
    const char* lf = block_ + std::countr_zero(events);
    if (endsInBlank(lineStart_, lf) && spliceAtEnd(lineStart_, lf)) return false;
    at_ = At::Code;
    ++quick_;
    pos_ = std::countr_zero(events) + 1;
    startLine(block_ + pos_);
    return true;
  }

  // A literal that came from the block before, from pos_ up to its end.
  MCUCLEAN_INLINE bool literalStep(const CppQuickMarks& m, unsigned len) {
    const int close = literalEnd(m, dual_, pos_);
    if (close < 0) return false;
    if (noting_ && !literalNoted_) noteMarkerInLiteral(m, pos_, close, dual_);
    if (close == 64) {
      pos_ = len;
      return true;
    }
    pos_ = close + 1;
    at_ = At::Code;
    return true;
  }

  // A block comment from pos_ up to its closer.
  MCUCLEAN_INLINE bool blockStep(const CppQuickMarks& m, unsigned len) {
    const uint64_t here = quick::from(pos_);
    const uint64_t events = (m.closer | m.hard) & here;
    const uint64_t beforeEvent = (events & -events) - 1;
    if (splicesWithBlanks(m.backslashes & here & beforeEvent, block_, end_)) return false;
    // The lines that end before the next closer are comment through and
    // through: all of them come out empty at once.
    if (const uint64_t lfs = m.lf & here & beforeEvent) {
      const unsigned count = bitCount(lfs);
      putEmptyLines(out_, count);
      out_ += 2 * count;
      quick_ += count;
      pos_ = 64 - std::countl_zero(lfs);
      startLine(block_ + pos_);
    }
    if (!events) {
      pos_ = len;
      return true;
    }
    const unsigned stop = std::countr_zero(events);
    if ((m.hard >> stop) & 1) return false;
    if (noting_ && openedHere_ && joinsNonBlanks(lineOut_, out_, block_ + stop + 2, end_))
      return false;
    // The standards put one space where the comment was.
    *out_ = ' ';
    out_ += openedHere_ & putSpaces_;
    pos_ = stop + 2;  // behind the '/', which may open the next block
    from_ = block_ + pos_;
    at_ = At::Code;
    return true;
  }

  // The first marker inside the literal whose text in the block runs from
  // `from` to `close` (as markersInLiteral), noted by the filter as its own
  // reading notes it.
  MCUCLEAN_INLINE void noteMarkerInLiteral(const CppQuickMarks& m, unsigned from, int close,
                                           bool isString) {
    const uint64_t markers = markersInLiteral(m, from, close);
    if (!markers) return;
    const uint64_t first = markers & -markers;
    const int marker = (m.lineComment & first) ? 0 : (m.opener & first) ? 1 : 2;
    filter_.noteMarkerInQuickLiteral(quick_, lineStart_, lineOut_, lineInBlock_,
                                     block_ + std::countr_zero(first), marker, isString);
    literalNoted_ = true;
  }

  // Whether a '#' lies on the line in hand before the byte at `at` in the
  // block: a line without one is no directive, whose header name the filter
  // would look for.
  MCUCLEAN_INLINE bool mayBeHeaderName(const CppQuickMarks& m, unsigned at) const {
    const uint64_t before = m.hashes & quick::below(at);
    if (lineStart_ < block_) return hashBehind_ || before;
    return (before & quick::from(lineStart_ - block_)) != 0;
  }

  // The lines from lineStart_ through the filter's own reading, as long as
  // its state asks for it; the scan goes on where they end.
  MCUCLEAN_INLINE void readLines() {
    if (noting_) filter_.forgetQuickLine();  // its reading notes the line in hand anew
    // Usual lines run only from a state they take: while the state is one of
    // the others, it is the filter's own.
    if (filter_.quickAt()) filter_.setInBlock(lineInBlock_);
    filter_.quickLinesDone(quick_);  // the causes it notes count the lines before
    quick_ = 0;
    out_ = lineOut_;
    do {
      char* written = out_;
      lineStart_ = filter_.eventLine(lineStart_, written);
      out_ = written;
    } while (lineStart_ < end_ && (lineStart_ >= quickEnd_ || !filter_.quickAt()));
    at_ = filter_.inBlock() ? At::Block : At::Code;
    startLine(lineStart_);
    crBehind_ = 0;
    block_ = begin_ + ((lineStart_ - begin_) & ~ptrdiff_t{63});
    pos_ = lineStart_ - block_;
  }

  MCUCLEAN_INLINE void startLine(const char* start) {
    if (noting_) filter_.quickLineEnded(out_, at_ == At::Block);
    lineStart_ = from_ = start;
    lineOut_ = out_;
    lineInBlock_ = at_ == At::Block;
    openedHere_ = false;
  }

  // The line ends at the LF at `lf` in the block; the next starts behind it.
  MCUCLEAN_INLINE void endLine(unsigned lf, bool whole) {
    out_ = putLineEnd(out_, whole, shape_);
    ++quick_;
    pos_ = lf + 1;
    startLine(block_ + pos_);
  }

  // Copies the kept text from from_ up to `to`, 64 bytes at once where they
  // are readable; returns `to`.
  MCUCLEAN_INLINE const char* keepTo(const char* to) {
    if (end_ - from_ >= 64) {
      std::memcpy(out_, from_, 64);
    } else {
      std::memcpy(out_, from_, to - from_);
    }
    out_ += to - from_;
    return to;
  }

  Filter& filter_;
  Index& index_;
  const char* const begin_;
  const char* const end_;
  const char* const quickEnd_;
  // Whether causes are noted: a scan of its own for each, so that the one
  // that notes none asks nothing about them.
  static constexpr bool noting_ = kNoting;
  // While causes are noted, a comment that joins two non-blank bytes goes
  // through the filter's own reading: the space put for any other is idle.
  const bool putSpaces_;
  const LineShape shape_;
  size_t quick_ = 0;  // the usual lines taken since the filter was last told
  const char* lineStart_ = nullptr;
  char* lineOut_ = nullptr;  // where the line's output begins
  char* out_;
  bool lineInBlock_ = false;  // the state at the line's start
  At at_ = At::Code;
  bool openedHere_ = false;     // the block comment in hand opened on this line
  bool dual_ = false;           // the literal in hand is a string, not a character
  bool literalNoted_ = false;   // a marker inside it was noted
  const char* from_ = nullptr;  // kept text not yet copied starts here
  uint64_t crBehind_ = 0;       // bit 0: the block before ended in a CR
  bool hashBehind_ = false;     // the line in hand holds a '#' in the blocks before block_
  const char* block_;           // blocks lie 64 bytes apart from begin_
  unsigned pos_ = 0;
};

}  // namespace cpp_quick

// Runs the scan over [begin, end) into `out`; returns the output's end.
// Filter provides quickAt(), eventLine() and quickLinesDone() as for
// quickLines, inBlock() / setInBlock(bool): whether the state is a block
// comment, and setting it at a line's start, notesCauses() and
// leavesOutIdleSpaces(), and while causes are noted
// noteMarkerInQuickLiteral(), quickLineEnded() and forgetQuickLine().
template <class Filter, class Index>
char* cppQuickLines(Filter& filter, Index& index, const char* begin, const char* end, char* out) {
  if (filter.notesCauses())
    return cpp_quick::Scan<Filter, Index, true>(filter, index, begin, end, out).run();
  return cpp_quick::Scan<Filter, Index, false>(filter, index, begin, end, out).run();
}

}  // namespace mcuclean
