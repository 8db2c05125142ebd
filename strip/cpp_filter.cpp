#include "cpp_filter.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace mcuclean {

namespace {

// The bytes of a 64-byte block that each state of the bulk scan stops at:
// bit i stands for byte i. A marker's first byte is flagged when the byte after
// it could complete the marker: the second byte itself, or a CR, behind which
// the scan must look further.
struct BlockEvents {
  uint64_t lf;
  uint64_t code;     // LF, CR, NUL, an opener's '/': where text being kept may end
  uint64_t comment;  // LF, a closer's '*': where a block comment may end
};

// Reads 65 bytes at p.
inline BlockEvents classify(const char* p, uint64_t valid) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i star = _mm_set1_epi8('*');
  const __m128i nul = _mm_setzero_si128();
  BlockEvents events{0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
    const __m128i isLf = _mm_cmpeq_epi8(chunk, lf);
    const __m128i crAfter = _mm_cmpeq_epi8(after, cr);
    const __m128i slashAfter = _mm_cmpeq_epi8(after, slash);
    const __m128i opener =
        _mm_and_si128(_mm_cmpeq_epi8(chunk, slash),
                      _mm_or_si128(_mm_or_si128(slashAfter, crAfter), _mm_cmpeq_epi8(after, star)));
    const __m128i closer =
        _mm_and_si128(_mm_cmpeq_epi8(chunk, star), _mm_or_si128(slashAfter, crAfter));
    const __m128i code = _mm_or_si128(_mm_or_si128(isLf, _mm_cmpeq_epi8(chunk, cr)),
                                      _mm_or_si128(opener, _mm_cmpeq_epi8(chunk, nul)));
    const __m128i comment = _mm_or_si128(isLf, closer);
    const int shift = 16 * i;
    events.lf |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(isLf))) << shift;
    events.code |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(code))) << shift;
    events.comment |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(comment)))
                      << shift;
  }
  events.lf &= valid;
  events.code &= valid;
  events.comment &= valid;
  return events;
}

// Bits at and above pos.
inline uint64_t from(size_t pos) { return pos < 64 ? ~uint64_t{0} << pos : 0; }

// Copies 64 bytes; the caller advances by as many as it meant to copy.
inline void copy64(char* out, const char* in) {
  for (int i = 0; i < 4; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)));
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

  // The same scan in one pass over 64-byte blocks, with the bytes that can
  // change something found for a whole block at once; each state looks only
  // at the events that matter to it. Text being kept is copied 64 bytes at a
  // time from the last event on, and the output pointer advanced by what
  // belongs to the line, so a line of code costs a few instructions per event
  // and none per byte.
  char* filterLines(std::string_view raw, char* out) override {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    enum class State {
      kCode,         // outside a block, keeping text
      kCutCode,      // outside a block, behind a NUL: the line's output has ended
      kBlock,        // inside a block comment
      kLineComment,  // behind "//" up to the line's end
    };
    State state = inside_ ? State::kBlock : State::kCode;
    const char* lineStart = p;
    bool lineCut = false;  // a NUL outside a block has ended this line's output
    alignas(16) char tail[128] = {};
    while (p < end) {
      const size_t remaining = end - p;
      const size_t len = remaining < 64 ? remaining : 64;
      // copy64() reads 64 bytes from any position in the block and classify()
      // one byte past it, so the last blocks of raw are read from a copy. Its
      // bytes past raw's end may raise a marker event that the check against
      // raw then rejects.
      const char* block = p;
      if (remaining < 128) {
        std::memcpy(tail, p, remaining);
        block = tail;
      }
      const BlockEvents events =
          classify(block, len < 64 ? (uint64_t{1} << len) - 1 : ~uint64_t{0});
      const char* next = p + len;
      size_t pos = 0;  // first byte of the block not yet scanned
      // Moves the scan behind a marker, which may lie in a later block.
      auto resumeAt = [&](const char* q) {
        if (q - p < 64) {
          pos = q - p;
        } else {
          pos = len;
          next = q;
        }
      };
      auto endLine = [&](size_t at) {
        lineStart = p + at + 1;
        lineCut = false;
      };
      for (;;) {
        const uint64_t pending = (state == State::kBlock         ? events.comment
                                  : state == State::kLineComment ? events.lf
                                                                 : events.code) &
                                 from(pos);
        if (!pending) break;
        const size_t at = __builtin_ctzll(pending);
        const char c = block[at];
        switch (state) {
          case State::kCode:
            copy64(out, block + pos);
            out += at - pos;
            pos = at + 1;
            if (c == '\n') {
              std::memcpy(out, " \r\n", 4);
              out += 3;
              endLine(at);
            } else if (c == '\0') {
              state = State::kCutCode;
              lineCut = true;
            } else if (c == '/') {
              const char* second = skipCrs(p + at + 1, end);
              if (second < end && (*second == '/' || *second == '*')) {
                state = *second == '/' ? State::kLineComment : State::kBlock;
                // The closer is looked for only behind the opener: "/*/" closes nothing.
                resumeAt(second + 1);
              } else {
                *out++ = '/';
              }
            }
            break;
          case State::kCutCode:
            pos = at + 1;
            if (c == '\n') {
              std::memcpy(out, "\r\n", 2);
              out += 2;
              state = State::kCode;
              endLine(at);
            } else if (c == '/') {
              const char* second = skipCrs(p + at + 1, end);
              if (second < end && (*second == '/' || *second == '*')) {
                state = *second == '/' ? State::kLineComment : State::kBlock;
                resumeAt(second + 1);
              }
            }
            break;
          case State::kBlock:
            pos = at + 1;
            if (c == '\n') {
              std::memcpy(out, "\r\n", 2);
              out += 2;
              endLine(at);
            } else {
              const char* second = skipCrs(p + at + 1, end);
              if (second < end && *second == '/') {
                state =
                    lineCut || lineStartsWithNul(lineStart, end) ? State::kCutCode : State::kCode;
                resumeAt(second + 1);
              }
            }
            break;
          case State::kLineComment:
            pos = at + 1;
            std::memcpy(out, "\r\n", 2);
            out += 2;
            state = State::kCode;
            endLine(at);
            break;
        }
      }
      if (state == State::kCode) {
        copy64(out, block + pos);
        out += len - pos;
      }
      p = next;
    }
    // A last piece without LF is a line all the same.
    if (!raw.empty() && raw.back() != '\n') {
      if (state == State::kCode) *out++ = ' ';
      std::memcpy(out, "\r\n", 2);
      out += 2;
      if (state != State::kBlock) state = State::kCode;
    }
    inside_ = state == State::kBlock;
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
