#include "strip/cpp_filter.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "strip/byte_blocks.h"

namespace mcuclean {

namespace {

// The bytes of a 64-byte block that the bulk scan stops at; bit i stands for
// byte i. A marker's first byte is flagged when the byte after it may complete
// the marker: its second byte, or a CR, behind which the scan looks further.
// The block's last byte always counts as followed by such a byte, since the
// next block is not looked at; the scan checks the bytes themselves.
struct BlockEvents {
  uint64_t valid;  // the bytes that belong to raw
  uint64_t lf;
  uint64_t crOfCrLf;     // CRs right before an LF
  uint64_t code;         // LF, CR, NUL, an opener's '/': where kept text may end
  uint64_t lineComment;  // the first '/' of "//" with both bytes in the block
  uint64_t hard;         // what a line of code needs the byte-by-byte scan for: NUL, a CR
                         // not right before an LF, a '/' that may start "/*" or a marker
                         // across CRs or blocks
  uint64_t comment;      // LF, a closer's '*': where a block comment may end
  uint64_t opener;       // the '/' of "/*" with both bytes in the block
  uint64_t closer;       // the '*' of "*/" with both bytes in the block
  uint64_t mayClose;     // a closer's '*', or one that the scan must check
};

template <class Simd>
MCUCLEAN_INLINE BlockEvents classify(const char* p, uint64_t valid) {
  const uint64_t lf = Simd::equal(p, '\n') & valid;
  const uint64_t cr = Simd::equal(p, '\r') & valid;
  const uint64_t slash = Simd::equal(p, '/') & valid;
  const uint64_t star = Simd::equal(p, '*') & valid;
  const uint64_t nul = Simd::equal(p, '\0') & valid;
  constexpr uint64_t kLast = uint64_t{1} << 63;
  const uint64_t crNext = cr >> 1 | kLast;
  const uint64_t doubtfulSlash = slash & (star >> 1 | crNext);
  BlockEvents events;
  events.valid = valid;
  events.lf = lf;
  events.crOfCrLf = cr & lf >> 1;
  events.code = lf | cr | nul | (slash & slash >> 1) | doubtfulSlash;
  events.lineComment = slash & slash >> 1;
  events.hard = nul | (cr & ~(lf >> 1)) | doubtfulSlash;
  events.mayClose = star & (slash >> 1 | crNext);
  events.comment = lf | events.mayClose;
  events.opener = slash & star >> 1;
  events.closer = star & slash >> 1;
  return events;
}

// Stores `count` CR LF pairs, and up to 14 bytes of more such pairs behind them.
MCUCLEAN_INLINE void putLineEnds(char* out, unsigned count) {
  static constexpr char kPairs[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  for (unsigned i = 0; i < 2 * count; i += 16) std::memcpy(out + i, kPairs, 16);
}

// CRs are not part of a line, so the byte that follows a marker's first byte is
// the next one that is not a CR; end when there is none.
MCUCLEAN_INLINE const char* skipCrs(const char* q, const char* end) {
  while (q < end && *q == '\r') ++q;
  return q;
}

// A line whose first byte is NUL gives the empty text, whatever it holds.
MCUCLEAN_INLINE bool lineStartsWithNul(const char* line, const char* end) {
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

  void filterLine(std::string_view extended, std::string& output) override {
    output.clear();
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
        output.append(extended.substr(i));
        break;
      }
      output.append(extended.substr(i, opener - i));
      if (extended[opener + 1] == '/') break;
      i = opener + 2;
      inside_ = true;
    }
    if (extended.front() == '\0') {
      output.clear();
    } else if (const size_t nul = output.find('\0'); nul != std::string::npos) {
      output.resize(nul);
    }
  }

  char* filterLines(std::string_view raw, char* out) override {
    return blocks::useAvx2() ? scanAvx2(raw, out) : scanSse2(raw, out);
  }

 private:
  MCUCLEAN_FLATTEN char* scanSse2(std::string_view raw, char* out) {
    return scan<blocks::Sse2>(raw, out);
  }
  MCUCLEAN_AVX2 MCUCLEAN_FLATTEN char* scanAvx2(std::string_view raw, char* out) {
    return scan<blocks::Avx2>(raw, out);
  }

  // The same scan in one pass over 64-byte blocks, with the bytes that matter
  // found for a whole block at once. Kept text is copied 64 bytes at a time
  // from where it starts, and the output pointer advanced by what belongs to
  // the line. A line of code takes one step, plus one for each block comment
  // that opens and closes in it, when its markers lie wholly in the block;
  // the lines wholly inside a block comment take one step for all of them.
  // The rest (NUL, a CR inside a line, a marker split by CRs or by the end of
  // a block) goes event by event, each state looking only at the events that
  // matter to it.
  template <class Simd>
  char* scan(std::string_view raw, char* out) {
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
    blocks::PaddedTail tail;
    while (p < end) {
      const size_t remaining = end - p;
      const unsigned len = remaining < 64 ? remaining : 64;
      const char* block = blocks::readableBlock(p, end, tail);
      const BlockEvents events = classify<Simd>(block, blocks::below(len));
      const char* next = p + len;
      unsigned pos = 0;  // first byte of the block not yet scanned
      // Moves the scan behind a marker, which may lie in a later block.
      auto resumeAt = [&](const char* q) {
        if (q - p < 64) {
          pos = q - p;
        } else {
          pos = len;
          next = q;
        }
      };
      auto endLine = [&](unsigned lf) {
        lineStart = p + lf + 1;
        lineCut = false;
      };
      // The marker whose '/' is at `at`: its second byte, or end.
      auto markerAfter = [&](unsigned at) -> const char* {
        const char* second = skipCrs(p + at + 1, end);
        return second < end && (*second == '/' || *second == '*') ? second : end;
      };
      bool blockDone = false;
      while (!blockDone) {
        switch (state) {
          case State::kCode: {
            bool byEvents = false;
            uint64_t rest = blocks::from(pos) & events.valid;  // bytes not yet scanned
            while (!byEvents && !blockDone) {
              const uint64_t lfs = events.lf & rest;
              const uint64_t lfBit = lfs & -lfs;         // none when the line goes on
              const uint64_t line = rest & (lfBit - 1);  // its bytes in this block
              const uint64_t cuts = events.lineComment & line;
              // The bytes that come out: before the first cut, without the CR of a CR LF.
              const uint64_t kept = line & ((cuts & -cuts) - 1) & ~events.crOfCrLf;
              if (const uint64_t hardKept = events.hard & kept) {
                const uint64_t first = hardKept & -hardKept;
                if (!(first & events.opener)) {
                  byEvents = true;
                  break;
                }
                // A block comment opens: keep the text before it, and go on behind
                // its closer when that is on this line in this block.
                Simd::copy64(out, block + pos);
                out += __builtin_popcountll(kept & (first - 1));
                const uint64_t closers = events.mayClose & rest & -(first << 2) & (lfBit - 1);
                if (!(closers & -closers & events.closer)) {
                  state = State::kBlock;
                  pos = __builtin_ctzll(first) + 2;
                  break;
                }
                const uint64_t closer = closers & -closers;
                pos = __builtin_ctzll(closer) + 2;
                rest &= -(closer << 2);
                continue;
              }
              Simd::copy64(out, block + pos);
              out += __builtin_popcountll(kept);
              if (!lfBit) {
                if (cuts) state = State::kLineComment;
                blockDone = true;
                break;
              }
              // " \r\n" for a line that ran to its end, "\r\n" for one that was cut.
              const unsigned whole = cuts == 0;
              out[0] = ' ';
              out[whole] = '\r';
              out[whole + 1] = '\n';
              out += 2 + whole;
              const unsigned lf = __builtin_ctzll(lfBit);
              endLine(lf);
              pos = lf + 1;
              rest &= -(lfBit << 1);
            }
            if (!byEvents) break;
            // Up to the line's end, or until the state changes.
            for (uint64_t pending = events.code & blocks::from(pos);;) {
              if (!pending) {
                Simd::copy64(out, block + pos);
                out += len - pos;
                blockDone = true;
                break;
              }
              const unsigned at = __builtin_ctzll(pending);
              Simd::copy64(out, block + pos);
              out += at - pos;
              pos = at + 1;
              const char c = block[at];
              if (c == '\n') {
                std::memcpy(out, " \r\n", 4);
                out += 3;
                endLine(at);
                break;
              }
              if (c == '/') {
                const char* second = markerAfter(at);
                if (second != end) {
                  state = *second == '/' ? State::kLineComment : State::kBlock;
                  // The closer is looked for only behind the opener: "/*/" closes nothing.
                  resumeAt(second + 1);
                  break;
                }
                *out++ = '/';
              } else if (c == '\0') {
                state = State::kCutCode;
                lineCut = true;
                break;
              }
              pending &= pending - 1;
            }
            break;
          }
          case State::kBlock: {
            for (uint64_t rest = blocks::from(pos) & events.valid;;) {
              // The lines that end before the next possible closer are comment
              // through and through: all of them come out empty at once.
              const uint64_t closers = events.mayClose & rest;
              const uint64_t lfs = events.lf & rest & ((closers & -closers) - 1);
              if (lfs) {
                const unsigned count = __builtin_popcountll(lfs);
                putLineEnds(out, count);
                out += 2 * count;
                endLine(63 - __builtin_clzll(lfs));
              }
              if (!closers) {
                blockDone = true;
                break;
              }
              const uint64_t star = closers & -closers;
              const unsigned at = __builtin_ctzll(star);
              rest &= -(star << 1);
              if (const char* second = skipCrs(p + at + 1, end); second < end && *second == '/') {
                state =
                    lineCut || lineStartsWithNul(lineStart, end) ? State::kCutCode : State::kCode;
                resumeAt(second + 1);
                break;
              }
            }
            break;
          }
          case State::kLineComment: {
            const uint64_t lfs = events.lf & blocks::from(pos);
            if (!lfs) {
              blockDone = true;
              break;
            }
            const unsigned at = __builtin_ctzll(lfs);
            pos = at + 1;
            std::memcpy(out, "\r\n", 2);
            out += 2;
            state = State::kCode;
            endLine(at);
            break;
          }
          case State::kCutCode: {
            for (uint64_t pending = events.code & blocks::from(pos);;) {
              if (!pending) {
                blockDone = true;
                break;
              }
              const unsigned at = __builtin_ctzll(pending);
              pos = at + 1;
              const char c = block[at];
              if (c == '\n') {
                std::memcpy(out, "\r\n", 2);
                out += 2;
                state = State::kCode;
                endLine(at);
                break;
              }
              if (c == '/') {
                if (const char* second = markerAfter(at); second != end) {
                  state = *second == '/' ? State::kLineComment : State::kBlock;
                  resumeAt(second + 1);
                  break;
                }
              }
              pending &= pending - 1;
            }
            break;
          }
        }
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
