#include "cpp_filter.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace mcuclean {

namespace {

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

// Bits at and above pos.
inline uint64_t from(size_t pos) { return pos < 64 ? ~uint64_t{0} << pos : 0; }

// Copies n bytes and returns the end of the copy. Stores whole 16-byte chunks,
// so it may write up to 15 bytes past that end; it reads no byte at or past
// srcEnd.
inline char* copyBytes(char* dst, const char* src, size_t n, const char* srcEnd) {
  while (n >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    dst += 16;
    src += 16;
    n -= 16;
  }
  if (n == 0) return dst;
  if (srcEnd - src >= 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
  else
    std::memcpy(dst, src, n);
  return dst + n;
}

// CRs are not part of a line, so the byte that follows a marker's first byte is
// the next one that is not a CR; end when there is none.
inline const char* skipCrs(const char* q, const char* end) {
  while (q < end && *q == '\r') ++q;
  return q;
}

// A line whose first byte is NUL gives the empty text, whatever it holds.
inline bool lineStartsWithNul(const char* line, const char* end) {
  const char* first = skipCrs(line, end);
  return first < end && *first == '\0';
}

// The block state lives in the filter, so both entry points see the same one.
// A line is scanned left to right: outside a block the text up to the first
// "//" or "/*" is kept, "//" ends the line and "/*" opens a block; inside one,
// everything up to and including the first "*/" is dropped and the scan goes
// on behind it. A "*/" outside a block is text, a "/*" inside one is comment.
class CppFilter final : public LineFilter {
 public:
  void reset() override { inside_ = false; }

  void filterLine(std::string& CurrentLine, std::string& lineBuffer) override {
    CurrentLine.push_back(' ');
    const std::string_view extended(CurrentLine);
    lineBuffer.clear();
    size_t i = 0;
    for (;;) {
      if (inside_) {
        const size_t closer = extended.find("*/", i);
        if (closer == std::string_view::npos) break;
        i = closer + 2;
        inside_ = false;
        continue;
      }
      const size_t opener = findOpener(extended, i);
      if (opener == std::string_view::npos) {
        lineBuffer.append(extended.substr(i));
        break;
      }
      lineBuffer.append(extended.substr(i, opener - i));
      if (extended[opener + 1] == '/') break;
      i = opener + 2;
      inside_ = true;
    }
    if (extended.front() == '\0') {
      lineBuffer.clear();
    } else if (const size_t nul = lineBuffer.find('\0'); nul != std::string::npos) {
      lineBuffer.resize(nul);
    }
  }

  // The same scan in one pass over 64-byte blocks, with the bytes that can end
  // a stretch of text (LF, CR, '/', '*', NUL) found for a whole block at once.
  // Outside a block, text is copied lazily: `kept` marks the first byte not
  // yet copied, and a stretch is copied when an event ends it. Each state
  // looks only at the events that can change something in it, so comment text
  // costs a test per LF or '*', and code a test per LF, CR, '/' or NUL.
  char* filterLines(std::string_view raw, char* out) override {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    enum class State { kOutside, kInside, kLineComment };
    State state = inside_ ? State::kInside : State::kOutside;
    const char* kept = p;                    // outside: first line byte not yet copied
    bool muted = lineStartsWithNul(p, end);  // the rest of this line's text is cut off
    alignas(16) char tail[64];
    while (p < end) {
      const size_t remaining = end - p;
      const size_t len = remaining < 64 ? remaining : 64;
      const char* block = p;
      if (remaining < 64) {
        std::memcpy(tail, p, remaining);
        block = tail;
      }
      const uint64_t valid = len < 64 ? (uint64_t{1} << len) - 1 : ~uint64_t{0};
      const uint64_t lf = bytesEqual(block, '\n') & valid;
      const uint64_t outsideEvents =
          lf |
          ((bytesEqual(block, '\r') | bytesEqual(block, '/') | bytesEqual(block, '\0')) & valid);
      const uint64_t insideEvents = lf | (bytesEqual(block, '*') & valid);
      const char* next = p + len;
      size_t pos = 0;
      for (;;) {
        const uint64_t events = (state == State::kOutside  ? outsideEvents
                                 : state == State::kInside ? insideEvents
                                                           : lf) &
                                from(pos);
        if (!events) break;
        const size_t at = __builtin_ctzll(events);
        const char* const here = p + at;
        const char c = block[at];
        pos = at + 1;
        if (c == '\n') {
          if (state == State::kOutside && !muted) {
            out = copyBytes(out, kept, here - kept, end);
            *out++ = ' ';
          }
          *out++ = '\r';
          *out++ = '\n';
          if (state == State::kLineComment) state = State::kOutside;
          kept = here + 1;
          muted = lineStartsWithNul(kept, end);
          continue;
        }
        if (state == State::kInside) {  // c is '*'
          const char* second = skipCrs(here + 1, end);
          if (second == end || *second != '/') continue;
          state = State::kOutside;
          kept = second + 1;
          if (kept - p >= 64) {
            next = kept;
            break;
          }
          pos = kept - p;
          continue;
        }
        if (c == '/') {
          const char* second = skipCrs(here + 1, end);
          if (second == end || (*second != '/' && *second != '*')) continue;
          if (!muted) out = copyBytes(out, kept, here - kept, end);
          state = *second == '/' ? State::kLineComment : State::kInside;
          // The closer is looked for only behind the opener: "/*/" closes nothing.
          if (second + 1 - p >= 64) {
            next = second + 1;
            break;
          }
          pos = second + 1 - p;
          continue;
        }
        if (!muted) out = copyBytes(out, kept, here - kept, end);
        kept = here + 1;
        if (c == '\0') muted = true;
      }
      p = next;
    }
    // A last piece without LF is a line all the same.
    if (!raw.empty() && raw.back() != '\n') {
      if (state == State::kOutside && !muted) {
        out = copyBytes(out, kept, end - kept, end);
        *out++ = ' ';
      }
      *out++ = '\r';
      *out++ = '\n';
      if (state == State::kLineComment) state = State::kOutside;
    }
    inside_ = state == State::kInside;
    return out;
  }

 private:
  // The first position at or after i where "//" or "/*" starts.
  static size_t findOpener(std::string_view text, size_t i) {
    for (;;) {
      const size_t slash = text.find('/', i);
      if (slash == std::string_view::npos || slash + 1 == text.size())
        return std::string_view::npos;
      if (text[slash + 1] == '/' || text[slash + 1] == '*') return slash;
      i = slash + 1;
    }
  }

  bool inside_ = false;
};

}  // namespace

std::unique_ptr<LineFilter> makeCppFilter() { return std::make_unique<CppFilter>(); }

}  // namespace mcuclean
