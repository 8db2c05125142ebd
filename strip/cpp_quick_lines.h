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
  m.crAtEnd = crs >> 63;
  return m;
}

// Where the literal whose text goes on from `from` in the block closes: the
// position of its closing quote (a double quote for `dual`); 64 when it goes
// on into the next block; -1 when it meets a hard byte or its LF first. A
// backslash escapes the byte behind it; one in the last two bytes of the block
// is hard, so that the byte it escapes lies in the block.
inline int literalEnd(const CppQuickMarks& m, bool dual, unsigned from) {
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

// Whether removing the block comment that opened on its line leaves two
// non-blank bytes side by side: the output so far (from lineOut to out) ends
// in one, and the byte behind the comment, at `behind`, is one.
MCUCLEAN_INLINE bool joinsNonBlanks(const char* lineOut, const char* out, const char* behind,
                                          const char* end) {
  const char* next = skipCrs(behind, end);
  return next < end && *next != '\n' && !isBlank(*next) && out != lineOut && !isBlank(out[-1]);
}

// Whether a marker ("//", "/*", "*/") lies wholly inside the literal whose
// text in the block runs from `from` up to its closing quote at `close` (64
// when it goes on into the next block): a marker's first byte is flagged when
// its second byte follows, in the block or as the next one's first.
MCUCLEAN_INLINE bool markersInLiteral(const CppQuickMarks& m, unsigned from, int close) {
  const uint64_t inside =
      close == 64 ? quick::from(from) : quick::from(from) & quick::below(close < 1 ? 0 : close - 1);
  return ((m.lineComment | m.opener | m.closer) & inside) != 0;
}

// Runs the scan over [begin, end) into `out`; returns the output's end.
// Filter provides quickAt(), eventLine() and quickLinesDone() as for
// quickLines, inBlock() / setInBlock(bool): whether the state is a block
// comment, and setting it at a line's start, notesCauses() and
// leavesOutIdleSpaces(). The scan
// notes no cause itself: while causes are noted, a line that has one goes
// through the filter's own reading (a marker inside a literal, a block
// comment between two non-blank bytes), and lines_ is kept up to date for it.
template <class Filter, class Index>
char* cppQuickLines(Filter& filter, Index& index, const char* begin, const char* end, char* out) {
  enum class At : unsigned char { Code, Block, LineComment, Literal };
  const bool noting = filter.notesCauses();
  // While causes are noted, a comment that joins two non-blank bytes goes
  // through the filter's own reading: the space put for any other is idle.
  const bool putSpaces = !(noting && filter.leavesOutIdleSpaces());
  const LineShape shape = filter.lineShape();
  size_t quick = 0;
  const char* lineStart = begin;
  char* lineOut = out;
  bool lineInBlock = false;  // the state at the line's start
  At at = At::Code;
  bool openedHere = false;   // the block comment in hand opened on this line
  bool dual = false;         // the literal in hand is a string, not a character
  const char* from = begin;  // kept text not yet copied starts here
  uint64_t crBehind = 0;
  const char* block = begin;
  unsigned pos = 0;
  // Where the usual scan may run: the bytes after the last LF go through the
  // filter's own reading, which also ends a last line without LF.
  const char* quickEnd = end;
  while (quickEnd > begin && quickEnd[-1] != '\n') --quickEnd;
  const auto startLine = [&](const char* start) {
    lineStart = from = start;
    lineOut = out;
    lineInBlock = at == At::Block;
    openedHere = false;
  };
  // The lines from lineStart through the filter's own reading, as long as its
  // state asks for it; returns false once the bytes in hand are done.
  const auto readLines = [&]() {
    // Usual lines run only from a state they take: while the state is one of
    // the others, it is the filter's own.
    if (filter.quickAt()) filter.setInBlock(lineInBlock);
    filter.quickLinesDone(quick);  // the causes it notes count the lines before
    quick = 0;
    out = lineOut;
    do {
      char* written = out;
      lineStart = filter.eventLine(lineStart, written);
      out = written;
    } while (lineStart < end && (lineStart >= quickEnd || !filter.quickAt()));
    at = filter.inBlock() ? At::Block : At::Code;
    startLine(lineStart);
    crBehind = 0;
    block = begin + ((lineStart - begin) & ~ptrdiff_t{63});
    pos = lineStart - block;
  };
  const auto keepTo = [&](const char* to) {
    if (end - from >= 64) {
      std::memcpy(out, from, 64);
    } else {
      std::memcpy(out, from, to - from);
    }
    out += to - from;
    return to;
  };
  at = filter.inBlock() ? At::Block : At::Code;
  startLine(begin);
  // The line ends at the LF at `lf` in the block; the next starts behind it.
  const auto endLine = [&](unsigned lf, bool whole) {
    out = putLineEnd(out, whole, shape);
    ++quick;
    pos = lf + 1;
    startLine(block + pos);
  };
  // The line in code from pos up to its LF, its "//", a block comment that
  // does not close on it, or a literal that goes on into the next block, with
  // its plain literals and the block comments that close on it in between:
  // whether a line holds a comment is as good as random, so no branch asks.
  // False for a line that needs the filter's own reading: one with a hard
  // byte, or a literal with a prefix or without its end on the line.
  const auto passCodeLine = [&](const CppQuickMarks& m, uint64_t here, uint64_t quotes,
                                unsigned len) {
    const uint64_t lfs = m.lf & here;
    const uint64_t lfBit = lfs & -lfs;
    const uint64_t line = here & (lfBit - 1);  // to the block's end when the line goes on
    if (m.hard & line) return false;
    uint64_t cuts = m.lineComment & line;
    for (uint64_t rest = line;;) {
      const uint64_t spans = (m.opener | quotes) & rest & ((cuts & -cuts) - 1);
      if (!spans) break;
      const unsigned open = std::countr_zero(spans);
      unsigned behind = 0;  // the first byte behind the span
      if (m.opener & spans & -spans) {
        if (insideHeaderName(lineStart, block + open, end)) return false;
        // Behind the '*', so that "/*/" does not close.
        const uint64_t closers = m.closer & line & quick::from(open + 2);
        keepTo(block + open);
        behind = std::countr_zero(closers) + 2;  // behind the '/', which may lie in the next block
        if (noting && closers && joinsNonBlanks(lineOut, out, block + behind, end)) return false;
        if (!closers) {
          at = At::Block;
          openedHere = true;
          pos = open + 2;
          return true;
        }
        *out = ' ';  // the standards put one space where the comment was
        out += putSpaces;
        from = block + behind;
      } else {
        const char* q = block + open;
        // As the event steps read a literal: see there.
        if (q > lineStart &&
            (isIdentifierByte(q[-1]) || q[-1] == '.' || q[-1] == '+' || q[-1] == '-'))
          return false;
        const bool isString = (m.doubleQuotes >> open) & 1;
        const int close = literalEnd(m, isString, open + 1);
        if (close < 0) return false;
        if (noting && markersInLiteral(m, open + 1, close)) return false;
        if (close == 64) {
          at = At::Literal;
          dual = isString;
          pos = len;
          return true;
        }
        behind = close + 1;
      }
      pos = behind;
      rest &= quick::from(behind);
      cuts &= rest;
      if (behind >= 64) return true;
    }
    const unsigned to = lfBit ? std::countr_zero(lfBit) : len;
    const unsigned cut = std::countr_zero(cuts);  // 64 for none
    if (cut < to && insideHeaderName(lineStart, block + cut, end)) return false;
    // "//*" is noted as a line that C89 reads otherwise.
    if (noting && cut < to && end - block > cut + 2 && block[cut + 2] == '*') return false;
    from = keepTo(block + (cut < to ? cut : to));
    if (!lfBit) {
      if (cuts) {
        out = putLineEnd(out, false);
        at = At::LineComment;
      }
      pos = len;
      return true;
    }
    if (endsInBlank(lineStart, block + to) && spliceAtEnd(lineStart, block + to)) return false;
    out -= (cuts == 0) & ((m.crBeforeLf >> to) & 1);
    endLine(to, cuts == 0);
    return true;
  };
  if (begin < end && (quickEnd == begin || !filter.quickAt())) readLines();
  while (block < quickEnd) {
    const CppQuickMarks m = cppQuickMarks(index.blockAt(block), crBehind);
    const unsigned len = end - block < 64 ? end - block : 64;
    bool slow = false;
    while (pos < len) {
      const uint64_t here = quick::from(pos);
      if (at == At::Code) [[likely]] {
        if (passCodeLine(m, here, m.doubleQuotes | m.singleQuotes, len)) continue;
        slow = true;
        break;
      }
      if (at == At::LineComment) {
        // A splice or a lone CR matters here too.
        const uint64_t events = (m.lf | m.hard) & here;
        if (!events) {
          pos = len;
          break;
        }
        if (m.hard & events & -events) {
          slow = true;
          break;
        }
        // A backslash and blanks before the LF splice the comment on too.
        const char* lf = block + std::countr_zero(events);
        if (endsInBlank(lineStart, lf) && spliceAtEnd(lineStart, lf)) {
          slow = true;
          break;
        }
        at = At::Code;
        ++quick;
        pos = std::countr_zero(events) + 1;
        startLine(block + pos);
        continue;
      }
      if (at == At::Literal) {
        const int close = literalEnd(m, dual, pos);
        if (close < 0 || (noting && markersInLiteral(m, pos, close))) {
          slow = true;
          break;
        }
        if (close == 64) {
          pos = len;
          break;
        }
        pos = close + 1;
        at = At::Code;
        continue;
      }
      if (at == At::Block) {
        // The lines that end before the next closer are comment through and
        // through: all of them come out empty at once.
        const uint64_t events = (m.closer | m.hard) & here;
        if (splicesWithBlanks(m.backslashes & here & ((events & -events) - 1), block, end)) {
          slow = true;
          break;
        }
        if (const uint64_t lfs = m.lf & here & ((events & -events) - 1)) {
          const unsigned count = bitCount(lfs);
          putEmptyLines(out, count);
          out += 2 * count;
          quick += count;
          pos = 64 - std::countl_zero(lfs);
          startLine(block + pos);
        }
        if (!events) {
          pos = len;
          break;
        }
        const unsigned stop = std::countr_zero(events);
        const uint64_t bit = uint64_t{1} << stop;
        if (m.hard & bit) {
          slow = true;
          break;
        }
        if (noting && openedHere && joinsNonBlanks(lineOut, out, block + stop + 2, end)) {
          slow = true;
          break;
        }
        // The standards put one space where the comment was.
        *out = ' ';
        out += openedHere & putSpaces;
        pos = stop + 2;  // behind the '/', which may open the next block
        from = block + pos;
        at = At::Code;
        continue;
      }
    }
    if (slow) {
      readLines();
      continue;
    }
    if ((at == At::Code || at == At::Literal) && from < block + len) {
      keepTo(block + len);
      from = block + len;
    }
    crBehind = m.crAtEnd;
    block += 64;
    pos = pos > 64 ? pos - 64 : 0;
  }
  if (lineStart < end) {
    readLines();
  } else if (filter.quickAt()) {
    filter.setInBlock(at == At::Block);
  }
  filter.quickLinesDone(quick);
  return out;
}

}  // namespace mcuclean
