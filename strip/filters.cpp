#include "filters.h"

#include <cstdint>
#include <cstring>

#include "byte_blocks.h"
#include "cpp_filter.h"

namespace mcuclean {

namespace {

constexpr RemoverInfo kRemovers[] = {
    {Remover::A51, "asm", "a51"},
    {Remover::Delphi, "pas", "delphi"},
    {Remover::Cpp, "cpp", "cpp"},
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
  void filterLine(std::string& CurrentLine, std::string& lineBuffer) override {
    CurrentLine.push_back(' ');
    const std::string_view extended(CurrentLine);
    const size_t marker = extended.find(Marker::kMarker);
    lineBuffer.assign(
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

  // One pass over 64-byte blocks with all the bytes that matter found at once:
  // bytes between two events are copied wholesale, so the cost per line is a
  // few instructions per event rather than a search per line.
  template <class Simd>
  static char* scan(std::string_view raw, char* out) {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    bool copying = true;  // raw starts at the beginning of a line
    alignas(16) char tail[128] = {};
    while (p < end) {
      const size_t remaining = end - p;
      const size_t len = remaining < 64 ? remaining : 64;
      // Blocks read 64 bytes for copying and one byte beyond for the marker
      // test; near the end of raw they are read from a padded copy.
      const char* block = p;
      if (remaining < 128) {
        std::memcpy(tail, p, remaining < sizeof tail ? remaining : sizeof tail);
        block = tail;
      }
      const uint64_t valid = blocks::below(len);
      const uint64_t lf = Simd::equal(block, '\n') & valid;
      const uint64_t cr = Simd::equal(block, '\r') & valid;
      // A CR right before its LF ends the line by itself, halving the events
      // of a CR LF file.
      const uint64_t crLf = cr & (lf >> 1);
      const uint64_t lineEnds = (lf & ~(crLf << 1)) | crLf;
      const BlockMarks marks = Marker::template marks<Simd>(block);
      const uint64_t events = lineEnds | cr | ((marks.cut | marks.uncertain) & valid);
      size_t pos = 0;
      while (pos < len) {
        if (!copying) {
          const uint64_t next = lf & blocks::from(pos);
          if (!next) break;
          const size_t at = __builtin_ctzll(next);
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
        const size_t at = __builtin_ctzll(next);
        Simd::copy64(out, block + pos);
        out += at - pos;
        const uint64_t bit = uint64_t{1} << at;
        if (lineEnds & bit) {
          *out++ = ' ';
          *out++ = '\r';
          *out++ = '\n';
          pos = at + 1 + ((crLf >> at) & 1);
          continue;
        }
        if (cr & bit) {
          // dropped
        } else if ((marks.uncertain & bit) && !markerAcrossCr(p + at, end)) {
          *out++ = block[at];
        } else {
          copying = false;
        }
        pos = at + 1;
      }
      p += len;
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
