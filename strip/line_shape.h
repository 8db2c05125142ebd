// The shape every filter gives a line, whatever its language and whatever path
// it takes: CRs are no part of a line, and each output line ends in CR LF; in
// the default reading a line whose first byte is NUL gives the empty text and
// a line whose text ran to its end gets one added space first (LineShape).
// Also the comment markers of the removers that cut a line at one, which the
// default filters, their vector scans and the literal-aware filters all read
// from here. Internal to the core.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "strip/always_inline.h"
#include "strip/byte_classes.h"

namespace mcuclean {

// The byte that follows another is the next one that is not a CR: the first
// byte at or behind `q` that is not a CR, or `end` when there is none.
MCUCLEAN_INLINE const char* skipCrs(const char* q, const char* end) {
  while (q < end && *q == '\r') ++q;
  return q;
}

// The last byte before `q`, and not before `from`, that is not a CR; null if
// there is none.
MCUCLEAN_INLINE const char* lastNonCr(const char* from, const char* q) {
  while (q > from) {
    --q;
    if (*q != '\r') return q;
  }
  return nullptr;
}

// The LFs in [p, end). Counted in blocks of at most 255 bytes into one byte,
// which the compiler turns into byte-wide vector adds.
inline size_t countLineFeeds(const char* p, const char* end) {
  size_t count = 0;
  while (p < end) {
    const size_t block = std::min<size_t>(end - p, 255);
    uint8_t inBlock = 0;
    for (size_t k = 0; k < block; ++k) inBlock += p[k] == '\n';
    count += inBlock;
    p += block;
  }
  return count;
}

// A line whose first byte (CRs aside) is NUL. `end` bounds the look.
MCUCLEAN_INLINE bool startsWithNul(const char* line, const char* end) {
  const char* first = skipCrs(line, end);
  return first < end && *first == '\0';
}

// The backslash that ends the text [from, end) of a line as a splice, as C
// compilers read one: its last byte that is no CR and no blank (gcc takes
// blanks between the backslash and the line end for a splice too, and warns
// about them). Null when the text ends otherwise.
MCUCLEAN_INLINE const char* spliceAtEnd(const char* from, const char* end) {
  while (end > from && (isBlank(end[-1]) || end[-1] == '\r')) --end;
  return end > from && end[-1] == '\\' ? end - 1 : nullptr;
}

// Whether the text [from, end) of a line ends in a blank before its CRs: the
// cheap test before spliceAtEnd, where a splice without blanks is seen apart.
MCUCLEAN_INLINE bool endsInBlank(const char* from, const char* end) {
  while (end > from && end[-1] == '\r') --end;
  return end > from && isBlank(end[-1]);
}

// What a reading does to a line besides removing its comments. The default
// removers append one space to a line whose text runs to its end (no comment
// cut it) and end a line's output at its first NUL, as the line buffer they
// write through does. The quote-aware readings write what the compiler reads:
// a line is its source bytes less its comments, a NUL is a byte like any
// other. A quote-aware filter that stands in for the default reading (its
// output compared with the default one's, or written in its place) takes the
// default shape.
struct LineShape {
  bool blankAppended;  // a line no comment cut gets one space before its line end
  bool nulEndsLine;    // the output of a line ends before its first NUL
  friend constexpr bool operator==(LineShape, LineShape) = default;
};
inline constexpr LineShape kDefaultShape{true, true};
inline constexpr LineShape kQuoteAwareShape{false, false};

// Ends an output line at `out`: " \r\n" for a line whose text ran to its end
// (`whole`), "\r\n" for one that a comment or a NUL cut. Returns the end.
MCUCLEAN_INLINE char* putLineEnd(char* out, bool whole) {
  out[0] = ' ';
  out[whole] = '\r';
  out[whole + 1] = '\n';
  return out + 2 + whole;
}

// The same in `shape`: the space only where the shape appends one.
MCUCLEAN_INLINE char* putLineEnd(char* out, bool whole, LineShape shape) {
  return putLineEnd(out, whole && shape.blankAppended);
}

// The comment markers of the removers that cut a line at one.
struct A51Marker {
  static constexpr std::string_view kText = ";";
};
struct DelphiMarker {
  static constexpr std::string_view kText = "//";
};

}  // namespace mcuclean
