// The A51 and Delphi filters' bulk path: the marker scan, compiled once per
// target: <hwy/foreach_target.h> includes this file again for each, and
// HWY_ONCE marks the part compiled only once, which picks the target at run
// time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "strip/marker_scan.cpp"
#include "strip/marker_scan.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "strip/bulk_paths.h"
#include "strip/byte_blocks-inl.h"
#include "strip/byte_blocks.h"
#include "strip/line_shape.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::HWY_NAMESPACE {
namespace {

#if MCUCLEAN_NO_VECTORS

char* a51Lines(std::string_view raw, char* out) {
  return bulk::plainMarkerLines(A51Marker::kText, raw, out, kDefaultShape);
}
char* a51QuoteAwareLines(std::string_view raw, char* out) {
  return bulk::plainMarkerLines(A51Marker::kText, raw, out, kQuoteAwareShape);
}
char* delphiLines(std::string_view raw, char* out) {
  return bulk::plainMarkerLines(DelphiMarker::kText, raw, out, kDefaultShape);
}
char* delphiQuoteAwareLines(std::string_view raw, char* out) {
  return bulk::plainMarkerLines(DelphiMarker::kText, raw, out, kQuoteAwareShape);
}

#else

// Where a line-comment marker may start in a 64-byte block.
struct BlockMarks {
  uint64_t cut;        // a marker starts here: the rest of the line is dropped
  uint64_t uncertain;  // a marker's first byte followed by CR: whether it is a marker depends
                       // on the next byte that is not a CR
};

struct SemicolonMarker : A51Marker {
  static constexpr char kLast = kText.back();
  static HWY_INLINE BlockMarks marks(const char* p) { return {Blocks::equal(p, ';'), 0}; }
};

struct DoubleSlashMarker : DelphiMarker {
  static constexpr char kLast = kText.back();
  // Needs p[64] readable: the byte after the block.
  static HWY_INLINE BlockMarks marks(const char* p) {
    const uint64_t slash = Blocks::equal(p, '/');
    const uint64_t nextSlash = Blocks::equal(p + 1, '/');
    const uint64_t nextCr = Blocks::equal(p + 1, '\r');
    return {slash & nextSlash, slash & nextCr};
  }
};

// The bytes of a 64-byte block that the marker scan stops at.
struct Block {
  uint64_t valid, lf, cr;
  uint64_t cut;  // a marker, or a NUL where the shape ends a line there
  uint64_t uncertain;
  uint64_t crBeforeLf;  // LFs that have a CR right before them in the block
};

// One pass over 64-byte blocks with all the bytes that matter found at once.
// In the usual block (CRs only right before an LF, no marker split by a CR)
// each step handles a whole line: its text runs from its start to its first
// cut or its end, whichever comes first, and is copied 64 bytes at a time.
// Other blocks go byte event by byte event. Each line is written in the
// quote-aware shape or the default one (kShape).
template <class Marker, bool kQuoteAware>
struct MarkerScan {
  static constexpr LineShape kShape = kQuoteAware ? kQuoteAwareShape : kDefaultShape;

  // putLineEnd in kShape. Chosen at compile time rather than through the
  // shape's flag, which costs the default scan a branch per line.
  static HWY_INLINE char* endLine(char* out, bool whole) {
    if constexpr (kShape.blankAppended) return putLineEnd(out, whole);
    return putLineEnd(out, false);
  }

  static char* lines(std::string_view raw, char* out) {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    bool copying = true;  // the line in hand has met no cut yet; raw starts a line
    blocks::PaddedTail tail;
    while (p < end) {
      const size_t remaining = end - p;
      const unsigned len = remaining < 64 ? remaining : 64;
      const char* block = blocks::readableBlock(p, end, tail);
      const Block b = classify(block, len);
      if ((b.cr & ~(b.crBeforeLf >> 1)) == 0 && b.uncertain == 0) {
        out = lineByLine(block, len, b, copying, out);
      } else {
        out = eventByEvent(block, p, end, len, b, copying, out);
      }
      p += len;
    }
    // A last piece without LF is a line all the same.
    if (!raw.empty() && raw.back() != '\n') out = endLine(out, copying);
    return out;
  }

  static HWY_INLINE Block classify(const char* block, unsigned len) {
    Block b;
    b.valid = blocks::below(len);
    b.lf = Blocks::equal(block, '\n') & b.valid;
    b.cr = Blocks::equal(block, '\r') & b.valid;
    const BlockMarks marks = Marker::marks(block);
    uint64_t cut = marks.cut;
    if constexpr (kShape.nulEndsLine) cut |= Blocks::equal(block, '\0');
    b.cut = cut & b.valid;
    b.uncertain = marks.uncertain & b.valid;
    b.crBeforeLf = (b.cr << 1) & b.lf;
    return b;
  }

  static HWY_INLINE char* lineByLine(const char* block, unsigned len, const Block& b, bool& copying,
                                     char* out) {
    unsigned pos = 0;
    for (uint64_t lfs = b.lf; lfs; lfs &= lfs - 1) {
      const unsigned lf = blocks::lowest(lfs);
      if (copying) {
        const unsigned textEnd = lf - ((b.crBeforeLf >> lf) & 1);
        const uint64_t cuts = b.cut & blocks::from(pos) & blocks::below(textEnd);
        const unsigned stop = cuts ? blocks::lowest(cuts) : textEnd;
        Blocks::copy64(out, block + pos);
        out += stop - pos;
        out = endLine(out, cuts == 0);
      } else {
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
        copying = true;
      }
      pos = lf + 1;
    }
    if (copying && pos < len) {
      const uint64_t cuts = b.cut & blocks::from(pos);
      const unsigned stop = cuts ? blocks::lowest(cuts) : len;
      Blocks::copy64(out, block + pos);
      out += stop - pos;
      copying = cuts == 0;
    }
    return out;
  }

  static HWY_INLINE char* eventByEvent(const char* block, const char* p, const char* end,
                                       unsigned len, const Block& b, bool& copying, char* out) {
    const uint64_t events = b.lf | b.cr | b.cut | b.uncertain;
    unsigned pos = 0;
    while (pos < len) {
      if (!copying) {
        const uint64_t next = b.lf & blocks::from(pos);
        if (!next) break;
        const unsigned at = blocks::lowest(next);
        *out++ = '\r';
        *out++ = '\n';
        copying = true;
        pos = at + 1;
        continue;
      }
      const uint64_t next = events & blocks::from(pos);
      if (!next) {
        Blocks::copy64(out, block + pos);
        out += len - pos;
        break;
      }
      const unsigned at = blocks::lowest(next);
      Blocks::copy64(out, block + pos);
      out += at - pos;
      const uint64_t bit = uint64_t{1} << at;
      if (b.lf & bit) {
        out = endLine(out, true);
      } else if (b.cr & bit) {
        // not part of the line
      } else if ((b.uncertain & bit) && !markerAcrossCr(p + at, end)) {
        *out++ = block[at];
      } else {
        copying = false;
      }
      pos = at + 1;
    }
    return out;
  }

  // The marker's first byte at `at` is followed by CRs; since CRs are not part
  // of the line, the marker is there when the first byte after them completes it.
  static HWY_INLINE bool markerAcrossCr(const char* at, const char* end) {
    const char* q = skipCrs(at + 1, end);
    return q < end && *q == Marker::kLast;
  }
};

char* a51Lines(std::string_view raw, char* out) {
  return MarkerScan<SemicolonMarker, false>::lines(raw, out);
}
char* a51QuoteAwareLines(std::string_view raw, char* out) {
  return MarkerScan<SemicolonMarker, true>::lines(raw, out);
}
char* delphiLines(std::string_view raw, char* out) {
  return MarkerScan<DoubleSlashMarker, false>::lines(raw, out);
}
char* delphiQuoteAwareLines(std::string_view raw, char* out) {
  return MarkerScan<DoubleSlashMarker, true>::lines(raw, out);
}

#endif

}  // namespace
}  // namespace mcuclean::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mcuclean::bulk {

namespace {

HWY_EXPORT(a51Lines);
HWY_EXPORT(a51QuoteAwareLines);
HWY_EXPORT(delphiLines);
HWY_EXPORT(delphiQuoteAwareLines);

}  // namespace

// The scans are compiled for the two shapes the filters write; any other
// takes the plain loop.
char* a51ScanLines(std::string_view raw, char* out, LineShape shape) {
  if (shape == kDefaultShape) return HWY_DYNAMIC_DISPATCH(a51Lines)(raw, out);
  if (shape == kQuoteAwareShape) return HWY_DYNAMIC_DISPATCH(a51QuoteAwareLines)(raw, out);
  return plainMarkerLines(A51Marker::kText, raw, out, shape);
}

char* delphiScanLines(std::string_view raw, char* out, LineShape shape) {
  if (shape == kDefaultShape) return HWY_DYNAMIC_DISPATCH(delphiLines)(raw, out);
  if (shape == kQuoteAwareShape) return HWY_DYNAMIC_DISPATCH(delphiQuoteAwareLines)(raw, out);
  return plainMarkerLines(DelphiMarker::kText, raw, out, shape);
}

}  // namespace mcuclean::bulk

#endif  // HWY_ONCE
