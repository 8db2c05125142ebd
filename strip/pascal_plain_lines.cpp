// The Pascal plain-lines scan, compiled once per target: <hwy/foreach_target.h>
// includes this file again for each, and HWY_ONCE marks the part compiled
// only once, which picks the target at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "strip/pascal_plain_lines.cpp"
#include "strip/pascal_plain_lines.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cstdint>

#include "strip/byte_blocks-inl.h"
#include "strip/byte_blocks.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::pascal::HWY_NAMESPACE {

#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR
// A target without vectors takes the plain rule.
const char* PlainLinesEnd(const char* p, const char* end, size_t& lines) {
  return plainLinesEndScalar(p, end, lines);
}
#else
namespace hn = hwy::HWY_NAMESPACE;
using mcuclean::HWY_NAMESPACE::asBytes;
using mcuclean::HWY_NAMESPACE::BlockTag;
using mcuclean::HWY_NAMESPACE::maskBits;

// What the scan needs of 64 bytes, one bit each.
struct PlainMarks {
  uint64_t lf;
  uint64_t cut;     // a '/' followed at once by '/'
  uint64_t mayCut;  // a '/' followed at once by '/' or a CR
  uint64_t quotes;
  uint64_t comments;  // a '{', a '(' followed at once by '*' or a CR
};

// p[0, 65) must be readable: the byte behind the 64 counts for their last.
HWY_INLINE PlainMarks plainMarksOf(const char* p) {
  const BlockTag d;
  const size_t lanes = hn::Lanes(d);
  uint64_t lf = 0, slash = 0, quote = 0, brace = 0, paren = 0, star = 0, cr = 0;
  for (size_t i = 0; i < 64; i += lanes) {
    const auto bytes = hn::LoadU(d, asBytes(p) + i);
    const auto bitsOf = [&](char byte) {
      return maskBits(d, hn::Eq(bytes, hn::Set(d, static_cast<uint8_t>(byte)))) << i;
    };
    lf |= bitsOf('\n');
    slash |= bitsOf('/');
    quote |= bitsOf('\'');
    brace |= bitsOf('{');
    paren |= bitsOf('(');
    star |= bitsOf('*');
    cr |= bitsOf('\r');
  }
  const char next = p[64];
  const uint64_t beforeSlash = slash >> 1 | uint64_t{next == '/'} << 63;
  const uint64_t beforeCr = cr >> 1 | uint64_t{next == '\r'} << 63;
  const uint64_t beforeStar = star >> 1 | uint64_t{next == '*'} << 63;
  return {lf, slash & beforeSlash, slash & (beforeSlash | beforeCr), quote,
          brace | (paren & (beforeStar | beforeCr))};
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

HWY_EXPORT(PlainLinesEnd);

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
