// The usual-lines scan of "strip/quick_lines.h" with each block's marks found
// from its bytes as the scan comes to it, for one vector target: a source
// that includes this once per target through <hwy/foreach_target.h> gets it
// in mcuclean::quick::HWY_NAMESPACE, compiled for that target, so that the
// compares that find a block's marks are inlined into the block loop. Each
// reading gives its own marks; the loop is the same. Internal to the core.

// Included once per target: the guard flips with HWY_TARGET_TOGGLE.
#if defined(MCUCLEAN_QUICK_SCAN_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef MCUCLEAN_QUICK_SCAN_INL_H_
#undef MCUCLEAN_QUICK_SCAN_INL_H_
#else
#define MCUCLEAN_QUICK_SCAN_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>

#include "strip/quick_lines.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::quick::HWY_NAMESPACE {

// Marks gives a reading's marks of the 64 bytes from p:
//   QuickMarks at(const char* p, const char* end) const: bytes at or behind
//     end give no bits, and a byte's next ones count only before end;
//   void far(const char* p, QuickMarks& m) const: the same where the 65
//     bytes from p lie before end.

// The marks of the window from a line's start, which
// quick::usualLineFromItsStart reads as a filter's marks of an index's
// window. Not inlined, as that function is not.
template <class Marks>
struct LineStartWindows {
  const char* end;
  Marks marks;
  HWY_NOINLINE QuickMarks windowAt(const char* p) const { return marks.at(p, end); }
};
struct MarksAsFound {
  static const QuickMarks& marks(const QuickMarks& m) { return m; }
};

// quick::usualLineFromItsStart for a line whose 65 bytes from its start lie
// before end; `out` is where its output begins, and moves to its end.
template <class Marks>
HWY_INLINE const char* farLineFromItsStart(const Marks& marks, const char* lineStart,
                                           const char* end, char*& out, bool blank) {
  QuickMarks m;
  marks.far(lineStart, m);
  return usualLineOfWindow<true>(m, lineStart, end, out, blank);
}

// The blocks from s.block on through usualLinesOfBlock, each block's marks
// found where the scan reads them. kFar: only the blocks that lie 128 bytes
// or more before end, so that every block is read and every piece copied 64
// bytes at once and nothing is called: the compares' needles stay in
// registers. True when the line in hand needs more than its block, at
// s.lineStart; false when the blocks ran out.
template <bool kFar, class Marks>
HWY_INLINE bool usualLinesOfBlocks(Scan& scan, const char* end, const Marks& marks) {
  Scan s = scan;  // in registers while the blocks go by
  bool slow = false;
  while (kFar ? end - s.block >= 128 : s.block < end) {
    QuickMarks m;
    if constexpr (kFar) {
      marks.far(s.block, m);
    } else {
      m = marks.at(s.block, end);
    }
    if (usualLinesOfBlock<kFar>(m, end, s)) {
      if constexpr (kFar) {
        // A string or comment carried over the block's end: the line seen
        // from its start, as usualLineFromItsStart sees it, without a call.
        // The 65 bytes from the line's start lie before end.
        if (const char* next = farLineFromItsStart(marks, s.lineStart, end, s.lineOut, s.blank)) {
          s.out = s.lineOut;
          ++s.quick;
          const char* const begin = s.block;
          goOnAt(s, begin, next);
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

// What runScan reads the blocks with: the far ones first, then the last
// ones. A call each time: the loop that calls it is compiled for no target,
// so it cannot inline the compares; the blocks go by inside.
template <class Marks>
struct FoundBlocks {
  const char* end;
  Marks marks;
  LineStartWindows<Marks> windows;

  bool scanBlocks(Scan& s) {
    return usualLinesOfBlocks<true>(s, end, marks) || usualLinesOfBlocks<false>(s, end, marks);
  }
  const char* usualLineFromItsStart(const char* lineStart, char*& out, bool blank) {
    return quick::usualLineFromItsStart(MarksAsFound(), windows, lineStart, end, out, blank);
  }
};

// The host as runScan asks for a filter.
struct HostLines {
  QuickLinesHost& host;
  size_t& lines;
  bool quickAt() const { return host.quickAt(); }
  const char* eventLine(const char* lineStart, char*& out) {
    return host.eventLine(lineStart, out);
  }
  void quickLinesDone(size_t count) { lines += count; }
};

// The scan over [begin, end) into out with the marks of `marks`, as
// QuickLinesHost's readings ask for it ("strip/quick_lines.h").
template <class Marks>
char* scanFoundBlocks(QuickLinesHost& host, const Marks& marks, const char* begin, const char* end,
                      char* out, bool blank, size_t& lines) {
  FoundBlocks<Marks> blocks{end, marks, LineStartWindows<Marks>{end, marks}};
  HostLines filter{host, lines};
  return runScan(filter, blocks, begin, end, out, blank);
}

}  // namespace mcuclean::quick::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // MCUCLEAN_QUICK_SCAN_INL_H_
