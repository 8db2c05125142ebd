// The bulk scan of the literal-aware filters that read one line at a time
// outside their rare states: their usual lines come out as the default
// filters cut them, a 64-byte block at once, and only a line that holds a
// byte that needs the filter's own reading goes byte event by byte event.
// Internal to the core.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "strip/byte_blocks.h"
#include "strip/line_shape.h"

namespace mcuclean {

// The bytes of a 64-byte block that matter to the usual line, one bit each.
struct QuickMarks {
  uint64_t lf;
  uint64_t cr;
  uint64_t cut;          // a comment marker starts here
  uint64_t needsFilter;  // a byte that only the filter's own reading can take
  uint64_t quotes;       // a quote whose string, closed before the LF, holds plain text
  uint64_t otherQuotes;  // the other such quote, if the language has one
  // Comments kept as text, when the language has them: their openers (the
  // '(' of a two-byte one) and the last bytes of their closers.
  uint64_t braces = 0, braceEnds = 0, parens = 0, parenEnds = 0;
  // Markers that leave the line to the filter's own reading when they lie
  // inside a string or kept comment (a filter noting causes notes them there);
  // none as a rule.
  uint64_t spannedCuts = 0;
};

// The bytes of the window's 64 that come right before one of Bytes.
template <char... Bytes, class Window>
uint64_t beforeAny(const Window& w) {
  return blocks::before(w.template bits<Bytes...>(), w.template beyond<Bytes...>());
}

// CRs are no part of a line: one right before its LF ends the line's text,
// any other one is left to the filter's own reading, as is a NUL.
template <class Window>
uint64_t layoutBytesToRead(const Window& w, uint64_t crs) {
  return (crs & ~beforeAny<'\n'>(w)) | w.template bits<'\0'>();
}

namespace quick {

using blocks::below;
using blocks::from;

// The bytes that open a string or a kept comment.
inline uint64_t spanOpeners(const QuickMarks& m) {
  return m.quotes | m.otherQuotes | m.braces | m.parens;
}

// The piece of a line in [pos, to) of a block, cut at its first marker
// outside strings and kept comments: `cuts` comes in as the markers of the
// piece and leaves as those outside them. False when the piece needs the
// filter's own reading: a byte that needs it before the cut, a string or comment that
// does not close in the piece or that holds one of m.spannedCuts, or a comment
// that holds an opener of its kind.
inline bool passStrings(const QuickMarks& m, unsigned pos, unsigned to, uint64_t& cuts) {
  const uint64_t piece = from(pos) & below(to);
  for (uint64_t rest = piece;;) {
    const uint64_t beforeCut = (cuts & -cuts) - 1;  // all bits when there is no cut
    if (m.needsFilter & rest & beforeCut) return false;
    const uint64_t opens = spanOpeners(m) & rest & beforeCut;
    if (!opens) return true;
    const uint64_t open = opens & -opens;
    const uint64_t after = piece & ~((open << 1) - 1);
    uint64_t closers = 0;
    uint64_t inner = 0;  // openers that would nest
    if (m.braces & open) {
      closers = m.braceEnds & after;
      inner = m.braces;
    } else if (m.parens & open) {
      closers = m.parenEnds & after & ~(open << 2);  // "(*)" does not close
      inner = m.parens;
    } else {
      closers = ((m.quotes & open) ? m.quotes : m.otherQuotes) & after;
    }
    if (!closers) return false;
    const uint64_t close = closers & -closers;
    if ((m.needsFilter | inner | m.spannedCuts) & (close - 1) & after) return false;
    rest = after & ~((close << 1) - 1);
    cuts &= rest;
  }
}

// Whether the piece of a line in [pos, to) of a block goes the usual way;
// `cuts` as for passStrings.
inline bool usualPiece(const QuickMarks& m, unsigned pos, unsigned to, uint64_t& cuts) {
  const uint64_t beforeCut = (cuts & -cuts) - 1;  // all bits when there is no cut
  return !((m.needsFilter | spanOpeners(m)) & from(pos) & below(to) & beforeCut) ||
         passStrings(m, pos, to, cuts);
}

// Copies a line's piece from `src`, at `pos` in its block, up to its first
// cut (64 for none) or `to`, whichever comes first; returns the output's end.
// Without branches: whether a line holds a comment is as good as random.
inline char* copyPiece(char* out, const char* src, const char* end, unsigned pos, unsigned firstCut,
                       unsigned to) {
  const unsigned stop = firstCut < to ? firstCut : to;
  if (end - src >= 64) {
    std::memcpy(out, src, 64);
  } else {
    std::memcpy(out, src, stop - pos);
  }
  return out + (stop - pos);
}

// The line that starts a window, with the window's marks m, when it is usual:
// writes its output at `out`, moves `out` to its end and returns where the
// next line starts; null when its LF lies behind the window or the line needs
// the filter's own reading. kWide: 64 bytes are readable from the line's start.
// `blank`: a line no marker cut gets the appended space.
template <bool kWide>
[[gnu::always_inline]] inline const char* usualLineOfWindow(const QuickMarks& m,
                                                            const char* lineStart, const char* end,
                                                            char*& out, bool blank) {
  if (!m.lf) return nullptr;
  const unsigned to = std::countr_zero(m.lf);
  uint64_t cuts = m.cut & below(to);
  if (!usualPiece(m, 0, to, cuts)) return nullptr;
  const unsigned firstCut = std::countr_zero(cuts);
  if (kWide) {
    std::memcpy(out, lineStart, 64);
    out += firstCut < to ? firstCut : to;
  } else {
    out = copyPiece(out, lineStart, end, 0, firstCut, to);
  }
  out -= (cuts == 0) & ((m.cr << 1 >> to) & 1);
  out = putLineEnd(out, (cuts == 0) & blank);
  return lineStart + to + 1;
}

// A line that a string or comment carries over its block's end is usual all
// the same when they close before its LF: seen from the line's start, a line
// of up to 63 bytes lies in one window. Writes the line's output at `out` and
// returns where the next line starts; null for any other line. Not inlined:
// the block loop keeps its registers.
template <class Filter, class Index>
__attribute__((noinline)) const char* usualLineFromItsStart(const Filter& filter, Index& index,
                                                            const char* lineStart, const char* end,
                                                            char*& out, bool blank) {
  return usualLineOfWindow<false>(filter.marks(index.windowAt(lineStart)), lineStart, end, out,
                                  blank);
}

}  // namespace quick

namespace quick {

// Where a block scan stands: the line in hand, and the block and position.
struct Scan {
  const char* lineStart;
  char* lineOut;  // where the line's output begins
  char* out;
  bool copying;       // the line in hand has met no marker yet
  uint64_t crBehind;  // bit 0: the last block ended in a CR
  size_t quick;       // the usual lines taken
  const char* block;  // blocks lie 64 bytes apart from the scan's start
  unsigned pos;
  bool blank;  // a line no marker cut gets the appended space
};

// The usual lines of the block at s.block, whose marks are m, from s.pos on:
// each piece is copied as it goes and cut at its first marker. False once the
// block is done (the caller moves to the next); true when the line in hand
// needs more than its block tells, from s.lineStart with its output at
// s.lineOut. kWide: 64 bytes are readable behind every piece of the block, so
// each is copied 64 bytes at once. Always inlined: the scan's state stays in
// registers only when the block loop holds it.
template <bool kWide>
[[gnu::always_inline]] inline bool usualLinesOfBlock(const QuickMarks& m, const char* end,
                                                     Scan& s) {
  const unsigned len = kWide || end - s.block >= 64 ? 64 : end - s.block;
  const uint64_t lfAfterCr = m.lf & (m.cr << 1 | s.crBehind);
  s.crBehind = m.cr >> 63;
  if (!s.copying) {
    const uint64_t lfs = m.lf & from(s.pos);
    if (!lfs) return false;
    s.pos = __builtin_ctzll(lfs) + 1;
    ++s.quick;
    s.lineStart = s.block + s.pos;
    s.lineOut = s.out;
    s.copying = true;
  }
  while (s.pos < len) {
    const unsigned pos = s.pos;
    const uint64_t lfs = m.lf & from(pos);
    const unsigned to = lfs ? __builtin_ctzll(lfs) : len;
    uint64_t cuts = m.cut & from(pos) & below(to);
    if (!usualPiece(m, pos, to, cuts)) return true;
    const unsigned firstCut = std::countr_zero(cuts);  // 64 for none
    if (kWide) {
      std::memcpy(s.out, s.block + pos, 64);
      s.out += (firstCut < to ? firstCut : to) - pos;
    } else {
      s.out = copyPiece(s.out, s.block + pos, end, pos, firstCut, to);
    }
    if (!lfs) {
      if (cuts) s.out = putLineEnd(s.out, false);
      s.copying = !cuts;
      return false;
    }
    s.out -= (cuts == 0) & ((lfAfterCr >> to) & 1);
    s.out = putLineEnd(s.out, (cuts == 0) & s.blank);
    ++s.quick;
    s.pos = to + 1;
    s.lineStart = s.block + s.pos;
    s.lineOut = s.out;
  }
  return false;
}

// The scan goes on with the line that starts at `next`; blocks lie 64 bytes
// apart from `begin`.
inline void goOnAt(Scan& s, const char* begin, const char* next) {
  s.lineStart = next;
  s.lineOut = s.out;
  s.copying = true;
  s.crBehind = 0;
  s.block = begin + ((next - begin) & ~ptrdiff_t{63});
  s.pos = next - s.block;
}

// A last piece without LF is a line all the same.
inline void endLastLine(Scan& s, const char* end) {
  if (s.lineStart < end) {
    if (s.copying) s.out = putLineEnd(s.out, s.blank);
    ++s.quick;
  }
}

}  // namespace quick

namespace quick {

// The loop that drives every block scan over [begin, end), whole lines as the
// bulk path gets them, into `out`; returns the output's end. Filter provides
// quickAt() and eventLine() as QuickLinesHost (below) has them, and
// quickLinesDone(size_t count), told the usual lines taken; Blocks reads the
// blocks:
//   bool scanBlocks(Scan& s): the blocks from s.block on through
//     usualLinesOfBlock; true when the line in hand needs more than its block
//     tells, false once the blocks ran out;
//   const char* usualLineFromItsStart(const char* lineStart, char*& out,
//     bool blank): that line seen from its start, as
//     quick::usualLineFromItsStart sees it.
// `blank`: a line no marker cut gets the appended space.
// The usual lines taken are told before each line the filter reads itself:
// the causes it notes are numbered by the lines before them.
template <class Filter, class Blocks>
char* runScan(Filter& filter, Blocks& blocks, const char* begin, const char* end, char* out,
              bool blank) {
  Scan s{begin, out, out, true, 0, 0, begin, 0, blank};
  // The line from lineStart through the filter's own reading, over what was
  // copied of it; the scan goes on where the next line starts.
  const auto readLine = [&] {
    filter.quickLinesDone(s.quick);
    s.quick = 0;
    char* written = s.lineOut;
    const char* next = filter.eventLine(s.lineStart, written);
    s.out = written;
    goOnAt(s, begin, next);
  };
  for (;;) {
    // A usual line leaves the filter's state as it is: only its own reading
    // may leave it where the next line cannot go the usual way.
    while (s.lineStart < end && s.lineStart == s.block + s.pos && !filter.quickAt()) readLine();
    if (s.block >= end || !blocks.scanBlocks(s)) break;
    char* written = s.lineOut;
    if (const char* next = blocks.usualLineFromItsStart(s.lineStart, written, s.blank)) {
      s.out = written;
      ++s.quick;
      goOnAt(s, begin, next);
    } else {
      readLine();
    }
  }
  endLastLine(s, end);
  filter.quickLinesDone(s.quick);
  return s.out;
}

}  // namespace quick

// What a usual-lines scan asks of the filter whose lines it reads
// ("strip/quick_scan-inl.h" runs it with the marks each reading finds from a
// block's bytes). A line goes the usual way when its bytes before its first
// marker outside strings hold no byte that needs the filter and no string
// that does not close in its block. Its output is copied 64 bytes at once as
// the scan goes; a line that turns out not to be usual is read again from its
// start, over what was copied of it.
class QuickLinesHost {
 public:
  // Whether its state lets the next line go the usual way (a usual line
  // leaves the state as it is).
  virtual bool quickAt() const = 0;
  // Its own reading of one line; returns where the next line starts.
  virtual const char* eventLine(const char* lineStart, char*& out) = 0;

 protected:
  ~QuickLinesHost() = default;
};

}  // namespace mcuclean
