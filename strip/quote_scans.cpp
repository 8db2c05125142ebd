// The A51 quote-aware reading's bulk scan, compiled once per target:
// <hwy/foreach_target.h> includes this file again for each, and HWY_ONCE
// marks the part compiled only once, which picks the target at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "strip/quote_scans.cpp"
#include "strip/quote_scans.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

#include "strip/byte_blocks-inl.h"
#include "strip/byte_blocks.h"
#include "strip/quick_scan-inl.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::a51::HWY_NAMESPACE {

#if MCUCLEAN_NO_VECTORS

struct Marks {
  HWY_INLINE QuickMarks at(const char* p, const char* end) const { return marksScalar(p, end); }
  HWY_INLINE void far(const char* p, QuickMarks& m) const { m = marksScalar(p, p + 65); }
};

#else

namespace hn = hwy::HWY_NAMESPACE;
using mcuclean::HWY_NAMESPACE::Blocks;

enum MarkClass { kLf, kCr, kNul, kSemicolon, kQuote, kDoubleQuote, kClasses };
constexpr char kMarkBytes[kClasses + 1] = "\n\r\0;'\"";

// Each vector of the block is loaded once for all classes; p[0, 65) must be
// readable: the byte behind the block counts for its last byte's marks.
HWY_INLINE void marksOfBlock(const char* p, QuickMarks& m) {
  uint64_t c[kClasses];
  const auto needleOf = [](auto d, auto k) {
    return hn::Set(d, static_cast<uint8_t>(kMarkBytes[k]));
  };
  Blocks::equalEach<kClasses>(p, needleOf, c);
  m.lf = c[kLf];
  m.cr = c[kCr];
  m.cut = c[kSemicolon];
  m.needsFilter = (c[kCr] & ~blocks::before(c[kLf], p[64] == '\n')) | c[kNul];
  m.quotes = c[kQuote];
  m.otherQuotes = c[kDoubleQuote];
}

struct Marks {
  HWY_INLINE void far(const char* p, QuickMarks& m) const { marksOfBlock(p, m); }
  HWY_INLINE QuickMarks at(const char* p, const char* end) const {
    const size_t remaining = end - p;
    QuickMarks m;
    if (remaining >= 65) {
      marksOfBlock(p, m);
      return m;
    }
    // NULs behind the end: no byte behind another that a mark asks for is a
    // NUL, and the bits the NULs give themselves are dropped.
    alignas(64) char padded[128] = {};
    std::memcpy(padded, p, remaining);
    marksOfBlock(padded, m);
    const uint64_t valid = blocks::below(remaining < 64 ? remaining : 64);
    for (uint64_t* bits : {&m.lf, &m.cr, &m.cut, &m.needsFilter, &m.quotes, &m.otherQuotes})
      *bits &= valid;
    return m;
  }
};

#endif

QuickMarks MarksAt(const char* p, const char* end) { return Marks().at(p, end); }

char* QuickLines(QuickLinesHost& host, const char* begin, const char* end, char* out, bool blank,
                 size_t& lines) {
  return quick::HWY_NAMESPACE::scanFoundBlocks(host, Marks(), begin, end, out, blank, lines);
}

}  // namespace mcuclean::a51::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mcuclean::a51 {

HWY_EXPORT(MarksAt);
HWY_EXPORT(QuickLines);

QuickMarks marksScalar(const char* p, const char* end) {
  QuickMarks m{};
  const size_t size = end - p < 64 ? end - p : 64;
  for (size_t i = 0; i < size; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    const bool beforeLf = p + i + 1 < end && p[i + 1] == '\n';
    switch (p[i]) {
      case '\n':
        m.lf |= bit;
        break;
      case '\r':
        m.cr |= bit;
        if (!beforeLf) m.needsFilter |= bit;
        break;
      case '\0':
        m.needsFilter |= bit;
        break;
      case ';':
        m.cut |= bit;
        break;
      case '\'':
        m.quotes |= bit;
        break;
      case '"':
        m.otherQuotes |= bit;
        break;
      default:
        break;
    }
  }
  return m;
}

QuickMarks marksAt(const char* p, const char* end) { return HWY_DYNAMIC_DISPATCH(MarksAt)(p, end); }

char* quickLines(QuickLinesHost& host, const char* begin, const char* end, char* out, bool blank,
                 size_t& lines) {
  return HWY_DYNAMIC_DISPATCH(QuickLines)(host, begin, end, out, blank, lines);
}

}  // namespace mcuclean::a51

#endif  // HWY_ONCE
