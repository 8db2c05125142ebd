// The Pascal bulk scans, compiled once per target: <hwy/foreach_target.h>
// includes this file again for each, and HWY_ONCE marks the part compiled
// only once, which picks the target at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "strip/pascal_scans.cpp"
#include "strip/pascal_scans.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "strip/byte_blocks-inl.h"
#include "strip/byte_blocks.h"
#include "strip/line_shape.h"
#include "strip/quick_scan-inl.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::pascal::HWY_NAMESPACE {

#if MCUCLEAN_NO_VECTORS
HWY_INLINE QuickMarks blockMarks(const char* p, const char* end, bool removeComments) {
  return marksScalar(p, end, removeComments);
}
#else
namespace hn = hwy::HWY_NAMESPACE;
using mcuclean::HWY_NAMESPACE::Blocks;

// The bytes of `kBytes` in the 64 from p, one mask each, in kBytes' order.
template <const char* kBytes, size_t kCount>
HWY_INLINE void classesOfBlock(const char* p, uint64_t* found) {
  const auto needleOf = [](auto d, auto c) { return hn::Set(d, static_cast<uint8_t>(kBytes[c])); };
  Blocks::equalEach<kCount>(p, needleOf, found);
}

// What every block of the usual-lines scan needs of its bytes, one mask each;
// `rare` marks the '{', '}', '*' and NUL, without which no comment, directive
// or IDE marker opens or closes in the block, and only a '/' or '(' before a
// CR needs the filter (`slashOrParen`).
struct CommonClasses {
  uint64_t lf, cr, slash, quote, slashOrParen, rare;
};

HWY_INLINE CommonClasses commonClassesOf(const char* p) {
  const mcuclean::HWY_NAMESPACE::BlockTag d;
  const size_t lanes = hn::Lanes(d);
  const auto is = [d](char c) { return hn::Set(d, static_cast<uint8_t>(c)); };
  using mcuclean::HWY_NAMESPACE::maskBits;
  CommonClasses c{0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 64; i += lanes) {
    const auto bytes = hn::LoadU(d, reinterpret_cast<const uint8_t*>(p) + i);
    const auto slash = hn::Eq(bytes, is('/'));
    c.lf |= maskBits(d, hn::Eq(bytes, is('\n'))) << i;
    c.cr |= maskBits(d, hn::Eq(bytes, is('\r'))) << i;
    c.slash |= maskBits(d, slash) << i;
    c.quote |= maskBits(d, hn::Eq(bytes, is('\''))) << i;
    c.slashOrParen |= maskBits(d, hn::Or(slash, hn::Eq(bytes, is('(')))) << i;
    const auto rare = hn::Or(hn::Or(hn::Eq(bytes, is('{')), hn::Eq(bytes, is('}'))),
                             hn::Or(hn::Eq(bytes, is('*')), hn::Eq(bytes, is('\0'))));
    c.rare |= maskBits(d, rare) << i;
  }
  return c;
}

// The classes a block with rare bytes needs besides the common ones: the
// first four for every reading, the rest where comments are kept.
enum RareClass { kNul, kParen, kStar, kBrace, kDollar, kPercent, kBraceEnd, kParenEnd, kRare };
constexpr char kRareBytes[kRare + 1] = "\0(*{$%})";
constexpr char kRemovedCommentBytes[kDollar + 1] = "\0(*{";

// p[0, 65) must be readable: the byte behind the block counts for its last
// byte's marks. A block without rare bytes, and followed by no '*' that would
// make a "(*" of its last byte, takes only the common masks.
HWY_INLINE void marksOfBlock(const char* p, bool removeComments, QuickMarks& m) {
  const CommonClasses k = commonClassesOf(p);
  const char next = p[64];
  m.lf = k.lf;
  m.cr = k.cr;
  m.cut = k.slash & blocks::before(k.slash, next == '/');
  m.quotes = k.quote;
  m.otherQuotes = 0;
  m.braces = m.braceEnds = m.parens = m.parenEnds = 0;
  const uint64_t crLayout = k.cr & ~blocks::before(k.lf, next == '\n');
  const uint64_t beforeCr = blocks::before(k.cr, next == '\r');
  if (!k.rare && next != '*') {
    m.needsFilter = crLayout | (k.slashOrParen & beforeCr);
    return;
  }
  uint64_t c[kRare];
  if (removeComments) {
    classesOfBlock<kRemovedCommentBytes, kDollar>(p, c);
  } else {
    classesOfBlock<kRareBytes, kRare>(p, c);
  }
  const uint64_t parenOpeners = c[kParen] & blocks::before(c[kStar], next == '*');
  const uint64_t layout = crLayout | c[kNul] | ((k.slashOrParen | c[kStar] | c[kBrace]) & beforeCr);
  if (removeComments) {
    m.needsFilter = layout | c[kBrace] | parenOpeners;
    return;
  }
  // As the plain rule has it, a "(*" in the last two bytes counts as special.
  const uint64_t special =
      (c[kBrace] & blocks::before(c[kDollar] | c[kPercent], next == '$' || next == '%')) |
      (parenOpeners & (c[kDollar] >> 2 | uint64_t{3} << 62));
  m.needsFilter = layout | special;
  m.braces = c[kBrace] & ~special;
  m.braceEnds = c[kBraceEnd];
  m.parens = parenOpeners & ~special;
  m.parenEnds = c[kParenEnd] & c[kStar] << 1;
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
  for (uint64_t* bits : {&m.lf, &m.cr, &m.cut, &m.needsFilter, &m.quotes, &m.braces, &m.braceEnds,
                         &m.parens, &m.parenEnds})
    *bits &= valid;
  return m;
}

#endif

QuickMarks MarksAt(const char* p, const char* end, bool removeComments) {
  return blockMarks(p, end, removeComments);
}

// What the scan reads: whether comments are removed, and the markers that a
// string or kept comment may not hold on a usual line (all of them while
// causes are noted, else none); the marks of a block as the block loop of
// "strip/quick_scan-inl.h" asks for them.
struct Reading {
  bool removeComments;
  uint64_t spannedCuts;

  HWY_INLINE QuickMarks at(const char* p, const char* end) const {
    QuickMarks m = blockMarks(p, end, removeComments);
    m.spannedCuts = m.cut & spannedCuts;
    return m;
  }
  HWY_INLINE void far(const char* p, QuickMarks& m) const {
#if MCUCLEAN_NO_VECTORS
    m = marksScalar(p, p + 65, removeComments);
#else
    marksOfBlock(p, removeComments, m);
#endif
    m.spannedCuts = m.cut & spannedCuts;
  }
};

char* QuickLines(QuickLinesHost& host, const char* begin, const char* end, char* out,
                 bool removeComments, bool noting, bool blank, size_t& lines) {
  const Reading r{removeComments, noting ? ~uint64_t{0} : 0};
  return quick::HWY_NAMESPACE::scanFoundBlocks(host, r, begin, end, out, blank, lines);
}

#if MCUCLEAN_NO_VECTORS
const char* PlainLinesEnd(const char* p, const char* end, size_t& lines) {
  return plainLinesEndScalar(p, end, lines);
}
#else

// What the plain-lines scan needs of 64 bytes, one bit each.
struct PlainMarks {
  uint64_t lf;
  uint64_t cut;     // a '/' followed at once by '/'
  uint64_t mayCut;  // a '/' followed at once by '/' or a CR
  uint64_t quotes;
  uint64_t comments;  // a '{', a '(' followed at once by '*' or a CR
};

enum PlainClass {
  kPlainLf,
  kPlainSlash,
  kPlainQuote,
  kPlainBrace,
  kPlainParen,
  kPlainStar,
  kPlainCr,
  kPlainClasses
};
constexpr char kPlainBytes[kPlainClasses + 1] = "\n/'{(*\r";

// p[0, 65) must be readable: the byte behind the 64 counts for their last.
HWY_INLINE PlainMarks plainMarksOf(const char* p) {
  uint64_t c[kPlainClasses];
  classesOfBlock<kPlainBytes, kPlainClasses>(p, c);
  const char next = p[64];
  const uint64_t beforeSlash = blocks::before(c[kPlainSlash], next == '/');
  const uint64_t beforeCr = blocks::before(c[kPlainCr], next == '\r');
  const uint64_t beforeStar = blocks::before(c[kPlainStar], next == '*');
  return {c[kPlainLf], c[kPlainSlash] & beforeSlash, c[kPlainSlash] & (beforeSlash | beforeCr),
          c[kPlainQuote], c[kPlainBrace] | (c[kPlainParen] & (beforeStar | beforeCr))};
}

// The marks of the fewer than 65 bytes from p to end, none behind end.
HWY_NOINLINE PlainMarks marksOfTail(const char* p, const char* end) {
  blocks::PaddedTail spare;
  PlainMarks m = plainMarksOf(blocks::readableBlock(p, end, spare));
  const uint64_t valid = blocks::below(static_cast<unsigned>(end - p < 64 ? end - p : 64));
  for (uint64_t* bits : {&m.lf, &m.cut, &m.mayCut, &m.quotes, &m.comments}) *bits &= valid;
  return m;
}

// The bits above the highest one of `bits`, which must not be 0.
HWY_INLINE uint64_t above(uint64_t bits) { return blocks::from(64 - std::countl_zero(bits)); }

// Where the scan stands between two blocks: the line in hand, whether it met
// a "//" and whether a quote before any, and the LFs passed.
struct PlainScan {
  const char* lineStart;
  bool cutBefore;
  bool quotedBefore;
  size_t lfs;
};

// Within a block, each quote or comment opener that no "//" before it on its
// line puts in a comment is looked at: a comment opener ends the scan at its
// line's start, and so does a quote with a "//" (or a '/' before a CR) or a
// comment opener behind it on its line; the others are passed with the rest
// of their line. Returns that line's start, or null to go on.
HWY_INLINE const char* plainLinesOfBlock(const PlainMarks& m, const char* block, PlainScan& s) {
  const uint64_t firstLf = m.lf & -m.lf;
  const uint64_t lineInHand = firstLf ? firstLf - 1 : ~uint64_t{0};
  if (s.quotedBefore && ((m.mayCut | m.comments) & lineInHand)) return s.lineStart;
  uint64_t rest = m.quotes | m.comments;
  if (s.cutBefore || s.quotedBefore) rest &= ~(lineInHand | firstLf);
  if (m.lf) s.quotedBefore = false;
  while (rest) {
    const uint64_t at = rest & -rest;
    const uint64_t lfsBefore = m.lf & (at - 1);
    const uint64_t line = lfsBefore ? above(lfsBefore) : ~uint64_t{0};
    const uint64_t lfsBehind = m.lf & ~(at - 1);
    const uint64_t lfBehind = lfsBehind & -lfsBehind;
    const uint64_t nextLines = lfBehind ? above(lfBehind) : 0;
    if (m.cut & line & (at - 1)) {
      rest &= nextLines;
      continue;
    }
    const uint64_t behind = above(at) & (lfBehind ? lfBehind - 1 : ~uint64_t{0});
    if ((m.comments & at) || ((m.mayCut | m.comments) & behind)) {
      s.lfs += std::popcount(lfsBefore);
      return lfsBefore ? block + (64 - std::countl_zero(lfsBefore)) : s.lineStart;
    }
    if (!lfBehind) s.quotedBefore = true;
    rest &= nextLines;
  }
  if (m.lf) {
    s.lineStart = block + (64 - std::countl_zero(m.lf));
    s.cutBefore = (m.cut & above(m.lf)) != 0;
  } else {
    s.cutBefore = s.cutBefore || m.cut;
  }
  s.lfs += std::popcount(m.lf);
  return nullptr;
}

// Blocks lie 64 bytes apart from p; those with 65 bytes before end are read
// without a call, so that the compares' needles stay in registers.
const char* PlainLinesEnd(const char* p, const char* end, size_t& lines) {
  PlainScan s{p, false, false, 0};
  const char* stop = nullptr;
  const char* block = p;
  for (; !stop && end - block >= 65; block += 64)
    stop = plainLinesOfBlock(plainMarksOf(block), block, s);
  for (; !stop && block < end; block += 64)
    stop = plainLinesOfBlock(marksOfTail(block, end), block, s);
  lines += s.lfs;
  return stop ? stop : end;
}
#endif

}  // namespace mcuclean::pascal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mcuclean::pascal {

HWY_EXPORT(MarksAt);
HWY_EXPORT(QuickLines);
HWY_EXPORT(PlainLinesEnd);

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
    bool needsFilter = (c == '\r' && !is(i + 1, '\n')) || c == '\0' ||
                       ((c == '/' || c == '(' || c == '*' || c == '{') && is(i + 1, '\r'));
    if (c == '\n') m.lf |= bit;
    if (c == '\r') m.cr |= bit;
    if (c == '\'') m.quotes |= bit;
    if (c == '/' && is(i + 1, '/')) m.cut |= bit;
    if (removeComments) {
      needsFilter = needsFilter || c == '{' || parenOpener;
    } else {
      needsFilter = needsFilter || special;
      if (c == '{' && !special) m.braces |= bit;
      if (parenOpener && !special) m.parens |= bit;
      if (c == '}') m.braceEnds |= bit;
      if (c == ')' && i > 0 && p[i - 1] == '*') m.parenEnds |= bit;
    }
    if (needsFilter) m.needsFilter |= bit;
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

const char* plainLinesEndScalar(const char* p, const char* end, size_t& lines) {
  const char* lineStart = p;
  bool cut = false, quoted = false;
  for (const char* q = p; q < end; ++q) {
    const char c = *q;
    if (c == '\n') {
      ++lines;
      lineStart = q + 1;
      cut = quoted = false;
    } else if (!cut) {
      const char next = q + 1 < end ? q[1] : '\0';
      if (c == '/' && (next == '/' || next == '\r')) {
        if (quoted) return lineStart;
        cut = next == '/';
      } else if (c == '{' || (c == '(' && (next == '*' || next == '\r'))) {
        return lineStart;
      } else if (c == '\'') {
        quoted = true;
      }
    }
  }
  return end;
}

const char* plainLinesEnd(const char* p, const char* end, size_t& lines) {
  return HWY_DYNAMIC_DISPATCH(PlainLinesEnd)(p, end, lines);
}

}  // namespace mcuclean::pascal

#endif  // HWY_ONCE
