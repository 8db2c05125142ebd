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
  uint64_t cut;      // a '/' followed at once by '/'
  uint64_t openers;  // a quote, a '{', a '(' followed at once by '*' or a CR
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
  const uint64_t nextIsSlash = uint64_t{next == '/'} << 63;
  const uint64_t nextOpensParen = uint64_t{next == '*' || next == '\r'} << 63;
  return {lf, slash & (slash >> 1 | nextIsSlash),
          quote | brace | (paren & ((star | cr) >> 1 | nextOpensParen))};
}

// The marks of the 64 bytes from p, none behind end.
HWY_INLINE PlainMarks marksBefore(const char* p, const char* end) {
  if (end - p >= 65) return plainMarksOf(p);
  blocks::PaddedTail spare;
  PlainMarks m = plainMarksOf(blocks::readableBlock(p, end, spare));
  const uint64_t valid = blocks::below(static_cast<unsigned>(end - p < 64 ? end - p : 64));
  m.lf &= valid;
  m.cut &= valid;
  m.openers &= valid;
  return m;
}

// Blocks lie 64 bytes apart from p. Within a block, each opener that no "//"
// before it on its line puts in a comment ends the scan at its line's start;
// the others are passed with the rest of their line.
const char* PlainLinesEnd(const char* p, const char* end, size_t& lines) {
  const char* lineStart = p;
  bool cutBefore = false;  // the line in hand met a "//" in an earlier block
  size_t count = 0;
  for (const char* block = p; block < end; block += 64) {
    const PlainMarks m = marksBefore(block, end);
    for (uint64_t rest = m.openers; rest;) {
      const uint64_t opener = rest & -rest;
      const uint64_t lfsBefore = m.lf & (opener - 1);
      // The opener's line, in this block: from behind the last LF before it.
      const uint64_t line = lfsBefore
                                ? ~((uint64_t{1} << (63 - std::countl_zero(lfsBefore)) << 1) - 1)
                                : ~uint64_t{0};
      const bool cut = (m.cut & line & (opener - 1)) || (!lfsBefore && cutBefore);
      if (!cut) {
        lines += count + std::popcount(lfsBefore);
        return lfsBefore ? block + (64 - std::countl_zero(lfsBefore)) : lineStart;
      }
      const uint64_t lfsBehind = m.lf & ~(opener - 1);
      rest = lfsBehind ? rest & ~(((lfsBehind & -lfsBehind) << 1) - 1) : 0;
    }
    if (m.lf) {
      const unsigned last = 63 - std::countl_zero(m.lf);
      lineStart = block + last + 1;
      cutBefore = (m.cut & ~blocks::below(last + 1)) != 0;
    } else {
      cutBefore = cutBefore || m.cut;
    }
    count += std::popcount(m.lf);
  }
  lines += count;
  return end;
}
#endif

}  // namespace mcuclean::pascal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mcuclean::pascal {

HWY_EXPORT(PlainLinesEnd);

const char* plainLinesEndScalar(const char* p, const char* end, size_t& lines) {
  const char* lineStart = p;
  bool cut = false;
  for (const char* q = p; q < end; ++q) {
    const char c = *q;
    if (c == '\n') {
      ++lines;
      lineStart = q + 1;
      cut = false;
    } else if (!cut) {
      const bool hasNext = q + 1 < end;
      if (c == '/' && hasNext && q[1] == '/') {
        cut = true;
      } else if (c == '\'' || c == '{' || (c == '(' && hasNext && (q[1] == '*' || q[1] == '\r'))) {
        return lineStart;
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
