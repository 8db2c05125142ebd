#include "strip/filters.h"

#include <cstdint>
#include <cstring>

#include "strip/byte_blocks.h"
#include "strip/cpp_filter.h"

namespace mcuclean {

namespace {

constexpr RemoverInfo kRemovers[] = {
    {Remover::A51, "asm"},
    {Remover::Delphi, "pas"},
    {Remover::Cpp, "cpp"},
};

// The line buffer keeps a text only up to its first NUL byte.
std::string_view beforeNul(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  return nul ? text.substr(0, static_cast<const char*>(nul) - text.data()) : text;
}

// Where a line-comment marker may start in a 64-byte block.
struct BlockMarks {
  uint64_t cut;        // a marker or a NUL starts here: the rest of the line is dropped
  uint64_t uncertain;  // a marker's first byte followed by CR: whether it is a marker depends
                       // on the next byte that is not a CR
};

struct SemicolonMarker {
  static constexpr std::string_view kMarker = ";";
  template <class Simd>
  static BlockMarks marks(const char* p) {
    return {Simd::equal(p, ';') | Simd::equal(p, '\0'), 0};
  }
};

struct DoubleSlashMarker {
  static constexpr std::string_view kMarker = "//";
  // Needs p[64] readable: the byte after the block.
  template <class Simd>
  static BlockMarks marks(const char* p) {
    const uint64_t slash = Simd::equal(p, '/');
    const uint64_t nextSlash = Simd::equal(p + 1, '/');
    const uint64_t nextCr = Simd::equal(p + 1, '\r');
    return {(slash & nextSlash) | Simd::equal(p, '\0'), slash & nextCr};
  }
};

// Cuts every line at its first comment marker: the text before the marker, or
// the whole line and one space when there is none, in both cases cut before the
// first NUL byte.
template <class Marker>
class MarkerFilter final : public LineFilter {
 public:
  void filterLine(std::string_view extended, std::string& output) override {
    const size_t marker = extended.find(Marker::kMarker);
    output.assign(
        beforeNul(marker == std::string_view::npos ? extended : extended.substr(0, marker)));
  }

  char* filterLines(std::string_view raw, char* out) override {
    return blocks::useAvx2() ? scanAvx2(raw, out) : scanSse2(raw, out);
  }

 private:
  static MCUCLEAN_FLATTEN char* scanSse2(std::string_view raw, char* out) {
    return scan<blocks::Sse2>(raw, out);
  }
  static MCUCLEAN_AVX2 MCUCLEAN_FLATTEN char* scanAvx2(std::string_view raw, char* out) {
    return scan<blocks::Avx2>(raw, out);
  }

  // One pass over 64-byte blocks with all the bytes that matter found at once.
  // In the usual block (CRs only right before an LF, no marker split by a CR)
  // each step handles a whole line: its text runs from its start to its first
  // cut or its end, whichever comes first, and is copied 64 bytes at a time.
  // Other blocks go byte event by byte event.
  template <class Simd>
  static char* scan(std::string_view raw, char* out) {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    bool copying = true;  // the line in hand has met no cut yet; raw starts a line
    blocks::PaddedTail tail;
    while (p < end) {
      const size_t remaining = end - p;
      const unsigned len = remaining < 64 ? remaining : 64;
      const char* block = blocks::readableBlock(p, end, tail);
      Block b;
      b.valid = blocks::below(len);
      b.lf = Simd::equal(block, '\n') & b.valid;
      b.cr = Simd::equal(block, '\r') & b.valid;
      const BlockMarks marks = Marker::template marks<Simd>(block);
      b.cut = marks.cut & b.valid;
      b.uncertain = marks.uncertain & b.valid;
      b.crBeforeLf = (b.cr << 1) & b.lf;
      if ((b.cr & ~(b.crBeforeLf >> 1)) == 0 && b.uncertain == 0) {
        out = lineByLine<Simd>(block, len, b, copying, out);
      } else {
        out = eventByEvent<Simd>(block, p, end, len, b, copying, out);
      }
      p += len;
    }
    return out;
  }

  struct Block {
    uint64_t valid, lf, cr, cut, uncertain;
    uint64_t crBeforeLf;  // LFs that have a CR right before them in the block
  };

  template <class Simd>
  static MCUCLEAN_INLINE char* lineByLine(const char* block, unsigned len, const Block& b,
                                          bool& copying, char* out) {
    unsigned pos = 0;
    for (uint64_t lfs = b.lf; lfs; lfs &= lfs - 1) {
      const unsigned lf = __builtin_ctzll(lfs);
      if (copying) {
        const unsigned textEnd = lf - ((b.crBeforeLf >> lf) & 1);
        const uint64_t cuts = b.cut & blocks::from(pos) & blocks::below(textEnd);
        const unsigned stop = cuts ? __builtin_ctzll(cuts) : textEnd;
        Simd::copy64(out, block + pos);
        out += stop - pos;
        // " \r\n" for a line that ran to its end, "\r\n" for one that was cut.
        const unsigned whole = cuts == 0;
        out[0] = ' ';
        out[whole] = '\r';
        out[whole + 1] = '\n';
        out += 2 + whole;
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
      const unsigned stop = cuts ? __builtin_ctzll(cuts) : len;
      Simd::copy64(out, block + pos);
      out += stop - pos;
      copying = cuts == 0;
    }
    return out;
  }

  template <class Simd>
  static MCUCLEAN_INLINE char* eventByEvent(const char* block, const char* p, const char* end,
                                            unsigned len, const Block& b, bool& copying,
                                            char* out) {
    const uint64_t events = b.lf | b.cr | b.cut | b.uncertain;
    unsigned pos = 0;
    while (pos < len) {
      if (!copying) {
        const uint64_t next = b.lf & blocks::from(pos);
        if (!next) break;
        const unsigned at = __builtin_ctzll(next);
        *out++ = '\r';
        *out++ = '\n';
        copying = true;
        pos = at + 1;
        continue;
      }
      const uint64_t next = events & blocks::from(pos);
      if (!next) {
        Simd::copy64(out, block + pos);
        out += len - pos;
        break;
      }
      const unsigned at = __builtin_ctzll(next);
      Simd::copy64(out, block + pos);
      out += at - pos;
      const uint64_t bit = uint64_t{1} << at;
      if (b.lf & bit) {
        *out++ = ' ';
        *out++ = '\r';
        *out++ = '\n';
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
  static bool markerAcrossCr(const char* at, const char* end) {
    const char* q = at + 1;
    while (q < end && *q == '\r') ++q;
    return q < end && *q == Marker::kMarker.back();
  }
};

}  // namespace

const RemoverInfo& removerInfo(Remover remover) {
  for (const RemoverInfo& info : kRemovers)
    if (info.remover == remover) return info;
  return kRemovers[0];
}

std::unique_ptr<LineFilter> makeLineFilter(Remover remover) {
  switch (remover) {
    case Remover::A51:
      return std::make_unique<MarkerFilter<SemicolonMarker>>();
    case Remover::Delphi:
      return std::make_unique<MarkerFilter<DoubleSlashMarker>>();
    case Remover::Cpp:
      return makeCppFilter();
  }
  return nullptr;
}

}  // namespace mcuclean
