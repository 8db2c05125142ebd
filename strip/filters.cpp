#include "filters.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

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

// Bit i set where byte i of the 64 bytes at p equals c.
inline uint64_t bytesEqual(const char* p, char c) {
  const __m128i needle = _mm_set1_epi8(c);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    mask |= static_cast<uint64_t>(
                static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, needle))))
            << (16 * i);
  }
  return mask;
}

inline uint64_t from(size_t pos) { return pos < 64 ? ~uint64_t{0} << pos : 0; }

inline void copy64(char* out, const char* in) {
  for (int i = 0; i < 4; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)));
}

// Where a line-comment marker may start in a 64-byte block.
struct BlockMarks {
  uint64_t cut;        // a marker or a NUL starts here: the rest of the line is dropped
  uint64_t uncertain;  // a marker's first byte followed by CR: whether it is a marker depends
                       // on the next byte that is not a CR
};

struct SemicolonMarker {
  static constexpr std::string_view kMarker = ";";
  static BlockMarks marks(const char* p) { return {bytesEqual(p, ';') | bytesEqual(p, '\0'), 0}; }
};

struct DoubleSlashMarker {
  static constexpr std::string_view kMarker = "//";
  // Needs p[64] readable: the byte after the block.
  static BlockMarks marks(const char* p) {
    const uint64_t slash = bytesEqual(p, '/');
    const uint64_t nextSlash = bytesEqual(p + 1, '/');
    const uint64_t nextCr = bytesEqual(p + 1, '\r');
    return {(slash & nextSlash) | bytesEqual(p, '\0'), slash & nextCr};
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

  // One pass over 64-byte blocks with all the bytes that matter found at once:
  // bytes between two events are copied wholesale, so the cost per line is a
  // few instructions per event rather than a search per line.
  char* filterLines(std::string_view raw, char* out) override {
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
      const uint64_t valid = len < 64 ? (uint64_t{1} << len) - 1 : ~uint64_t{0};
      const uint64_t lf = bytesEqual(block, '\n') & valid;
      const uint64_t cr = bytesEqual(block, '\r') & valid;
      const BlockMarks marks = Marker::marks(block);
      const uint64_t events = lf | cr | ((marks.cut | marks.uncertain) & valid);
      size_t pos = 0;
      while (pos < len) {
        if (!copying) {
          const uint64_t next = lf & from(pos);
          if (!next) break;
          const size_t at = __builtin_ctzll(next);
          *out++ = '\r';
          *out++ = '\n';
          copying = true;
          pos = at + 1;
          continue;
        }
        const uint64_t next = events & from(pos);
        if (!next) {
          copy64(out, block + pos);
          out += len - pos;
          break;
        }
        const size_t at = __builtin_ctzll(next);
        copy64(out, block + pos);
        out += at - pos;
        const uint64_t bit = uint64_t{1} << at;
        if (lf & bit) {
          *out++ = ' ';
          *out++ = '\r';
          *out++ = '\n';
        } else if (cr & bit) {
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

 private:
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
