// The Pascal bulk scan, compiled once per target: <hwy/foreach_target.h>
// includes this file again for each, and HWY_ONCE marks the part compiled
// only once, which picks the target at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "strip/pascal_quick_lines.cpp"
#include "strip/pascal_quick_lines.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "strip/byte_blocks-inl.h"
#include "strip/byte_blocks.h"
#include "strip/line_shape.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::pascal::HWY_NAMESPACE {

// A target without vectors takes the plain rule.
#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR
HWY_INLINE QuickMarks blockMarks(const char* p, const char* end, bool removeComments) {
  return marksScalar(p, end, removeComments);
}
#else
namespace hn = hwy::HWY_NAMESPACE;
using mcuclean::HWY_NAMESPACE::asBytes;
using mcuclean::HWY_NAMESPACE::BlockTag;
using mcuclean::HWY_NAMESPACE::maskBits;

// The bytes of one class in a block, one bit each; `next` is the byte behind
// the block.
struct Classes {
  uint64_t lf = 0, cr = 0, nul = 0, slash = 0, quote = 0, brace = 0, paren = 0, star = 0,
           dollar = 0, percent = 0, braceEnd = 0, parenEnd = 0;
};

// The bits of the bytes right before one of Bytes, the block's last byte
// before the one behind it.
template <char... Bytes>
HWY_INLINE uint64_t beforeOne(uint64_t bits, char next) {
  return bits >> 1 | uint64_t{((next == Bytes) || ...)} << 63;
}

// Each vector of the block is loaded once for all classes; p[0, 65) must be
// readable: the byte behind the block counts for its last byte's marks.
HWY_INLINE void marksOfBlock(const char* p, bool removeComments, QuickMarks& m) {
  const BlockTag d;
  const size_t lanes = hn::Lanes(d);
  Classes c;
  for (size_t i = 0; i < 64; i += lanes) {
    const auto bytes = hn::LoadU(d, asBytes(p) + i);
    const auto bitsOf = [&](char byte) {
      return maskBits(d, hn::Eq(bytes, hn::Set(d, static_cast<uint8_t>(byte)))) << i;
    };
    c.lf |= bitsOf('\n');
    c.cr |= bitsOf('\r');
    c.nul |= bitsOf('\0');
    c.slash |= bitsOf('/');
    c.quote |= bitsOf('\'');
    c.brace |= bitsOf('{');
    c.paren |= bitsOf('(');
    c.star |= bitsOf('*');
    c.dollar |= bitsOf('$');
    c.percent |= bitsOf('%');
    c.braceEnd |= bitsOf('}');
    c.parenEnd |= bitsOf(')');
  }
  const char next = p[64];
  const uint64_t parenOpeners = c.paren & beforeOne<'*'>(c.star, next);
  const uint64_t layout = (c.cr & ~beforeOne<'\n'>(c.lf, next)) | c.nul |
                          ((c.slash | c.paren | c.star | c.brace) & beforeOne<'\r'>(c.cr, next));
  m.lf = c.lf;
  m.cr = c.cr;
  m.cut = c.slash & beforeOne<'/'>(c.slash, next);
  m.single = c.quote;
  m.dual = 0;
  if (removeComments) {
    m.hard = layout | c.brace | parenOpeners;
    m.braces = m.braceEnds = m.parens = m.parenEnds = 0;
    return;
  }
  // As the plain rule has it, a "(*" in the last two bytes counts as special.
  const uint64_t special = (c.brace & beforeOne<'$', '%'>(c.dollar | c.percent, next)) |
                           (parenOpeners & (c.dollar >> 2 | uint64_t{3} << 62));
  m.hard = layout | special;
  m.braces = c.brace & ~special;
  m.braceEnds = c.braceEnd;
  m.parens = parenOpeners & ~special;
  m.parenEnds = c.parenEnd & c.star << 1;
}

HWY_INLINE QuickMarks blockMarks(const char* p, const char* end, bool removeComments) {
  const size_t remaining = end - p;
  QuickMarks m;
  if (remaining >= 65) {
    marksOfBlock(p, removeComments, m);
    return m;
  }
  // NULs behind the end: no byte behind another that a mark asks for is a
  // NUL, and the bits the NULs give themselves are dropped.
  alignas(64) char padded[128] = {};
  std::memcpy(padded, p, remaining);
  marksOfBlock(padded, removeComments, m);
  const uint64_t valid = blocks::below(remaining < 64 ? remaining : 64);
  for (uint64_t* bits :
       {&m.lf, &m.cr, &m.cut, &m.hard, &m.single, &m.braces, &m.braceEnds, &m.parens, &m.parenEnds})
    *bits &= valid;
  return m;
}

#endif

QuickMarks MarksAt(const char* p, const char* end, bool removeComments) {
  return blockMarks(p, end, removeComments);
}

// What the scan reads: whether comments are removed, and the markers that a
// string or kept comment may not hold on a usual line (all of them while
// causes are noted, else none).
struct Reading {
  bool removeComments;
  uint64_t spannedCuts;
  bool blank;  // a line no marker cut gets the appended space
};

HWY_INLINE QuickMarks readingMarks(const char* p, const char* end, const Reading& r) {
  QuickMarks m = blockMarks(p, end, r.removeComments);
  m.spannedCuts = m.cut & r.spannedCuts;
  return m;
}

// The marks of a block whose 65 bytes from p lie before end.
HWY_INLINE void farMarks(const char* p, const char* end, const Reading& r, QuickMarks& m) {
#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR
  m = marksScalar(p, end, r.removeComments);
#else
  (void)end;
  marksOfBlock(p, r.removeComments, m);
#endif
  m.spannedCuts = m.cut & r.spannedCuts;
}

// What quick::usualLineFromItsStart asks for: the marks of the window from a
// line's start. Not inlined, as that function is not.
struct Windows {
  const char* end;
  Reading reading;
  HWY_NOINLINE QuickMarks windowAt(const char* p) const { return readingMarks(p, end, reading); }
};
struct WindowMarks {
  static const QuickMarks& marks(const QuickMarks& m) { return m; }
};

// quick::usualLineFromItsStart for a line whose 65 bytes from its start lie
// before end; `out` is where its output begins, and moves to its end.
HWY_INLINE const char* usualLineFromItsStart(const char* lineStart, const char* end,
                                             const Reading& r, char*& out) {
  QuickMarks m;
  farMarks(lineStart, end, r, m);
  return quick::usualLineOfWindow<true>(m, lineStart, end, out, r.blank);
}

// The blocks from s.block on through quick::usualLinesOfBlock, each block's
// marks found where the scan reads them. kFar: only the blocks that lie 128
// bytes or more before end, so that every block is read and every piece
// copied 64 bytes at once and nothing is called: the compares' needles stay in
// registers. True when the line in hand needs more than its block, at
// s.lineStart; false when the blocks ran out.
template <bool kFar>
HWY_INLINE bool scanBlocks(quick::Scan& scan, const char* end, const Reading& r) {
  quick::Scan s = scan;  // in registers while the blocks go by
  bool slow = false;
  while (kFar ? end - s.block >= 128 : s.block < end) {
    QuickMarks m;
    if constexpr (kFar) {
      farMarks(s.block, end, r, m);
    } else {
      m = readingMarks(s.block, end, r);
    }
    if (quick::usualLinesOfBlock<kFar>(m, end, s)) {
      if constexpr (kFar) {
        // A string or comment carried over the block's end: the line seen
        // from its start, as quick::usualLineFromItsStart sees it, without a
        // call. The 65 bytes from the line's start lie before end.
        if (const char* next = usualLineFromItsStart(s.lineStart, end, r, s.lineOut)) {
          s.out = s.lineOut;
          ++s.quick;
          s.lineStart = next;
          s.copying = true;
          s.crBehind = 0;
          s.block += (next - s.block) & ~ptrdiff_t{63};
          s.pos = next - s.block;
          continue;
        }
      }
      slow = true;
      break;
    }
    s.block += 64;
    s.pos = 0;
  }
  scan = s;
  return slow;
}

// quickLines of "strip/quick_lines.h" over [begin, end).
char* QuickLines(QuickLinesHost& host, const char* begin, const char* end, char* out,
                 bool removeComments, bool noting, bool blank, size_t& lines) {
  quick::Scan s{begin, out, out, true, 0, 0, begin, 0, blank};
  const Reading r{removeComments, noting ? ~uint64_t{0} : 0, blank};
  Windows windows{end, r};
  const auto readLine = [&] {
    // The filter numbers the causes it notes by the lines done before.
    lines += s.quick;
    s.quick = 0;
    char* written = s.lineOut;
    const char* next = host.eventLine(s.lineStart, written);
    s.out = written;
    quick::goOnAt(s, begin, next);
  };
  for (;;) {
    // A usual line leaves the filter's state as it is: only its own reading
    // may leave it in a comment.
    while (s.lineStart < end && s.lineStart == s.block + s.pos && !host.quickAt()) readLine();
    if (s.block >= end) break;
    if (!scanBlocks<true>(s, end, r) && !scanBlocks<false>(s, end, r)) break;
    char* written = s.lineOut;
    if (const char* next = quick::usualLineFromItsStart(WindowMarks(), windows, s.lineStart, end,
                                                        written, blank)) {
      s.out = written;
      ++s.quick;
      quick::goOnAt(s, begin, next);
    } else {
      readLine();
    }
  }
  quick::endLastLine(s, end);
  lines += s.quick;
  return s.out;
}

}  // namespace mcuclean::pascal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mcuclean::pascal {

HWY_EXPORT(MarksAt);
HWY_EXPORT(QuickLines);

QuickMarks marksScalar(const char* p, const char* end, bool removeComments) {
  const size_t size = end - p < 64 ? end - p : 64;
  const auto is = [p, end](size_t i, char c) { return p + i < end && p[i] == c; };
  QuickMarks m{0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < size; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    const char c = p[i];
    const bool parenOpener = c == '(' && is(i + 1, '*');
    const bool special = (c == '{' && (is(i + 1, '$') || is(i + 1, '%'))) ||
                         (parenOpener && (i >= 62 || is(i + 2, '$')));
    bool hard = (c == '\r' && !is(i + 1, '\n')) || c == '\0' ||
                ((c == '/' || c == '(' || c == '*' || c == '{') && is(i + 1, '\r'));
    if (c == '\n') m.lf |= bit;
    if (c == '\r') m.cr |= bit;
    if (c == '\'') m.single |= bit;
    if (c == '/' && is(i + 1, '/')) m.cut |= bit;
    if (removeComments) {
      hard = hard || c == '{' || parenOpener;
    } else {
      hard = hard || special;
      if (c == '{' && !special) m.braces |= bit;
      if (parenOpener && !special) m.parens |= bit;
      if (c == '}') m.braceEnds |= bit;
      if (c == ')' && i > 0 && p[i - 1] == '*') m.parenEnds |= bit;
    }
    if (hard) m.hard |= bit;
  }
  return m;
}

QuickMarks marksAt(const char* p, const char* end, bool removeComments) {
  return HWY_DYNAMIC_DISPATCH(MarksAt)(p, end, removeComments);
}

char* quickLines(QuickLinesHost& host, const char* begin, const char* end, char* out,
                 bool removeComments, bool noting, bool blank, size_t& lines) {
  return HWY_DYNAMIC_DISPATCH(QuickLines)(host, begin, end, out, removeComments, noting, blank,
                                          lines);
}

}  // namespace mcuclean::pascal

#endif  // HWY_ONCE
