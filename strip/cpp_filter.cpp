// The C/C++ filter: its per-line path, the plain loop behind its bulk path,
// and the vector scan, compiled once per target (see strip/marker_scan.cpp).
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "strip/cpp_filter.cpp"
#include "strip/cpp_filter.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "strip/block_state.h"
#include "strip/bulk_paths.h"
#include "strip/byte_blocks-inl.h"
#include "strip/byte_blocks.h"
#include "strip/comment_pieces.h"
#include "strip/line_shape.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::HWY_NAMESPACE {
namespace {

#if MCUCLEAN_NO_VECTORS

char* cppLines(std::string_view raw, char* out, bool& inside) {
  return bulk::plainCppLines(raw, out, inside);
}

#else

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

HWY_INLINE BlockEvents classify(const char* p, uint64_t valid) {
  const uint64_t lf = Blocks::equal(p, '\n') & valid;
  const uint64_t cr = Blocks::equal(p, '\r') & valid;
  const uint64_t slash = Blocks::equal(p, '/') & valid;
  const uint64_t star = Blocks::equal(p, '*') & valid;
  const uint64_t nul = Blocks::equal(p, '\0') & valid;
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

MCUCLEAN_INLINE uint64_t lowestBit(uint64_t bits) { return bits & -bits; }

// Stores `count` CR LF pairs, and up to 14 bytes of more such pairs behind them.
MCUCLEAN_INLINE void putLineEnds(char* out, unsigned count) {
  static constexpr char kPairs[] = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  for (unsigned i = 0; i < 2 * count; i += 16) std::memcpy(out + i, kPairs, 16);
}

enum class State {
  kCode,         // outside a block, keeping text
  kCutCode,      // outside a block, behind a NUL: the line's output has ended
  kBlock,        // inside a block comment
  kLineComment,  // behind "//" up to the line's end
};

// Where the bulk scan stands. Each state's step scans the block from `pos` on
// and returns true when it has used up the block, or false when it has changed
// the state, and the new state's step goes on from `pos`.
struct Cursor {
  const char* p;      // the block's first byte in raw
  const char* end;    // raw's end
  const char* block;  // the block's bytes, readable for 128 bytes (raw, or a padded copy)
  unsigned len;       // bytes of raw in the block
  unsigned pos;       // first byte of the block not yet scanned
  const char* next;   // where the next block starts: behind this one, or behind a marker
                      // that ends in a later block
  BlockEvents events;
  char* out;
  State state;
  const char* lineStart;  // first byte of the line in hand
  bool lineCut;           // a NUL outside a block has ended this line's output
};

HWY_INLINE void startBlock(Cursor& c, const char* p, blocks::PaddedTail& tail) {
  const size_t remaining = c.end - p;
  c.p = p;
  c.len = remaining < 64 ? remaining : 64;
  c.block = blocks::readableBlock(p, c.end, tail);
  c.events = classify(c.block, blocks::below(c.len));
  c.pos = 0;
  c.next = p + c.len;
}

// Kept text is copied 64 bytes at a time from where it starts; the output
// grows by what belongs to the line.
HWY_INLINE void keep(Cursor& c, unsigned count) {
  Blocks::copy64(c.out, c.block + c.pos);
  c.out += count;
}

HWY_INLINE void endLine(Cursor& c, unsigned lf) {
  c.lineStart = c.p + lf + 1;
  c.lineCut = false;
  c.pos = lf + 1;
}

// Moves the scan behind a marker, which may lie in a later block.
HWY_INLINE void resumeAt(Cursor& c, const char* q) {
  if (q - c.p < 64) {
    c.pos = q - c.p;
  } else {
    c.pos = c.len;
    c.next = q;
  }
}

// The '/' at `at` starts "//" or "/*" when the next byte that is not a CR
// completes it; then the scan goes on behind the marker in the state it opens.
// The closer is looked for only behind the opener: "/*/" closes nothing.
HWY_INLINE bool enterComment(Cursor& c, unsigned at) {
  const char* second = skipCrs(c.p + at + 1, c.end);
  if (second == c.end || (*second != '/' && *second != '*')) return false;
  c.state = *second == '/' ? State::kLineComment : State::kBlock;
  resumeAt(c, second + 1);
  return true;
}

// Code, one line at a time, up to the line's end or a change of state, event
// by event: for a NUL, a CR inside the line, or a marker split by CRs or by
// the block's end.
HWY_INLINE bool codeByEvents(Cursor& c) {
  for (uint64_t pending = c.events.code & blocks::from(c.pos);; pending &= pending - 1) {
    if (!pending) {
      keep(c, c.len - c.pos);
      return true;
    }
    const unsigned at = blocks::lowest(pending);
    keep(c, at - c.pos);
    c.pos = at + 1;
    const char byte = c.block[at];
    if (byte == '\n') {
      c.out = putLineEnd(c.out, true);
      endLine(c, at);
      return false;
    }
    if (byte == '/') {
      if (enterComment(c, at)) return false;
      *c.out++ = '/';
    } else if (byte == '\0') {
      c.state = State::kCutCode;
      c.lineCut = true;
      return false;
    }
  }
}

// A block comment opens at `opener` on a line whose text in the block is
// `kept`: keeps the text before it, and moves behind its closer when that is on
// this line in this block. Returns false when the comment stays open.
HWY_INLINE bool skipCommentInLine(Cursor& c, uint64_t kept, uint64_t opener, uint64_t lfBit,
                                  uint64_t& rest) {
  keep(c, std::popcount(kept & (opener - 1)));
  const uint64_t closer = lowestBit(c.events.mayClose & rest & -(opener << 2) & (lfBit - 1));
  if (!(closer & c.events.closer)) {
    c.state = State::kBlock;
    c.pos = blocks::lowest(opener) + 2;
    return false;
  }
  c.pos = blocks::lowest(closer) + 2;
  rest &= -(closer << 2);
  return true;
}

// Code. A line takes one step, plus one for each block comment that opens and
// closes in it, when its markers lie wholly in the block; the rest goes to
// codeByEvents.
HWY_INLINE bool code(Cursor& c) {
  const BlockEvents& e = c.events;
  uint64_t rest = blocks::from(c.pos) & e.valid;  // bytes not yet scanned
  for (;;) {
    const uint64_t lfBit = lowestBit(e.lf & rest);  // none when the line goes on
    const uint64_t line = rest & (lfBit - 1);       // its bytes in this block
    const uint64_t cuts = e.lineComment & line;
    // The bytes that come out: before the first cut, without the CR of a CR LF.
    const uint64_t kept = line & (lowestBit(cuts) - 1) & ~e.crOfCrLf;
    if (const uint64_t hardKept = e.hard & kept) {
      const uint64_t first = lowestBit(hardKept);
      if (!(first & e.opener)) return codeByEvents(c);
      if (!skipCommentInLine(c, kept, first, lfBit, rest)) return false;
      continue;
    }
    keep(c, std::popcount(kept));
    if (!lfBit) {
      if (cuts) c.state = State::kLineComment;
      return true;
    }
    c.out = putLineEnd(c.out, cuts == 0);
    endLine(c, blocks::lowest(lfBit));
    rest &= -(lfBit << 1);
  }
}

// The '*' at `at` closes the comment when the next byte that is not a CR is
// '/'; the line's output stays cut when a NUL has cut it.
HWY_INLINE bool closeComment(Cursor& c, unsigned at) {
  const char* second = skipCrs(c.p + at + 1, c.end);
  if (second == c.end || *second != '/') return false;
  c.state = c.lineCut || startsWithNul(c.lineStart, c.end) ? State::kCutCode : State::kCode;
  resumeAt(c, second + 1);
  return true;
}

// Inside a block comment. The lines that end before the next possible closer
// are comment through and through: all of them come out empty at once.
HWY_INLINE bool blockComment(Cursor& c) {
  for (uint64_t rest = blocks::from(c.pos) & c.events.valid;;) {
    const uint64_t closers = c.events.mayClose & rest;
    if (const uint64_t lfs = c.events.lf & rest & (lowestBit(closers) - 1)) {
      const unsigned count = std::popcount(lfs);
      putLineEnds(c.out, count);
      c.out += 2 * count;
      endLine(c, 63 - std::countl_zero(lfs));
    }
    if (!closers) return true;
    const uint64_t star = lowestBit(closers);
    rest &= -(star << 1);
    if (closeComment(c, blocks::lowest(star))) return false;
  }
}

// Behind "//": nothing comes out up to the line's end.
HWY_INLINE bool lineComment(Cursor& c) {
  const uint64_t lfs = c.events.lf & blocks::from(c.pos);
  if (!lfs) return true;
  std::memcpy(c.out, "\r\n", 2);
  c.out += 2;
  c.state = State::kCode;
  endLine(c, blocks::lowest(lfs));
  return false;
}

// Outside a block behind a NUL: nothing comes out, but markers still count.
HWY_INLINE bool cutCode(Cursor& c) {
  for (uint64_t pending = c.events.code & blocks::from(c.pos); pending; pending &= pending - 1) {
    const unsigned at = blocks::lowest(pending);
    c.pos = at + 1;
    const char byte = c.block[at];
    if (byte == '\n') {
      std::memcpy(c.out, "\r\n", 2);
      c.out += 2;
      c.state = State::kCode;
      endLine(c, at);
      return false;
    }
    if (byte == '/' && enterComment(c, at)) return false;
  }
  return true;
}

HWY_INLINE bool step(Cursor& c) {
  switch (c.state) {
    case State::kCode:
      return code(c);
    case State::kCutCode:
      return cutCode(c);
    case State::kBlock:
      return blockComment(c);
    case State::kLineComment:
      return lineComment(c);
  }
  return true;
}

// The rule of CppFilter::filterLine in one pass over 64-byte blocks, with the
// bytes that matter found for a whole block at once.
char* cppLines(std::string_view raw, char* out, bool& inside) {
  Cursor c{};
  c.end = raw.data() + raw.size();
  c.out = out;
  c.state = inside ? State::kBlock : State::kCode;
  c.lineStart = raw.data();
  blocks::PaddedTail tail;
  for (const char* p = raw.data(); p < c.end; p = c.next) {
    startBlock(c, p, tail);
    while (!step(c)) {
    }
  }
  // A last piece without LF is a line all the same.
  if (!raw.empty() && raw.back() != '\n') {
    c.out = putLineEnd(c.out, c.state == State::kCode);
    if (c.state != State::kBlock) c.state = State::kCode;
  }
  inside = c.state == State::kBlock;
  return c.out;
}

#endif

}  // namespace
}  // namespace mcuclean::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mcuclean {

namespace {

HWY_EXPORT(cppLines);

// The first position at or after i where "//" or "/*" starts.
size_t findOpener(std::string_view text, size_t i) {
  for (;;) {
    const size_t slash = text.find('/', i);
    if (slash == std::string_view::npos || slash + 1 == text.size()) return std::string_view::npos;
    if (text[slash + 1] == '/' || text[slash + 1] == '*') return slash;
    i = slash + 1;
  }
}

// The block state lives in the filter, so both entry points see the same one.
// A line is scanned left to right: outside a block the text up to the first
// "//" or "/*" is kept, "//" ends the line and "/*" opens a block; inside one,
// everything up to and including the first "*/" is dropped and the scan goes
// on behind it. A "*/" outside a block is text, a "/*" inside one is comment.
class CppFilter final : public LineFilter, public CommentReader, public BlockState {
 public:
  void reset() override { inside_ = false; }
  bool inBlock() const override { return inside_; }
  void setInBlock(bool inside) override { inside_ = inside; }

  void filterLine(std::string_view extended, std::string& output) override {
    scan(extended, output, nullptr);
  }

  void readLine(std::string_view extended, std::string& output, CommentPieces& pieces) override {
    pieces.clear();
    scan(extended, output, &pieces);
  }

  char* filterLines(std::string_view raw, char* out) override {
    return HWY_DYNAMIC_DISPATCH(cppLines)(raw, out, inside_);
  }

 private:
  // The one reading of a line: the output, and where its comments lie when
  // `pieces` is given.
  void scan(std::string_view extended, std::string& output, CommentPieces* pieces) {
    output.clear();
    size_t i = 0;
    // A piece lies behind the cut when a NUL came in the output before it;
    // the output is searched once, as it grows, so that a line of many
    // comments costs no square.
    const bool cutAtStart = extended.front() == '\0';
    bool cut = cutAtStart;
    size_t searched = 0;
    if (pieces && inside_) {
      CommentPiece piece;
      piece.block = true;
      piece.afterCut = cutAtStart;
      pieces->push_back(piece);
    }
    for (;;) {
      if (inside_) {
        const size_t closer = extended.find("*/", i);
        if (closer == std::string_view::npos) break;
        i = closer + 2;
        inside_ = false;
        if (pieces) {
          pieces->back().end = i;
          pieces->back().closes = true;
        }
        continue;
      }
      const size_t opener = findOpener(extended, i);
      if (opener == std::string_view::npos) {
        output.append(extended.substr(i));
        break;
      }
      output.append(extended.substr(i, opener - i));
      if (pieces) {
        CommentPiece piece;
        piece.begin = opener;
        piece.outAt = output.size();
        piece.opens = true;
        piece.block = extended[opener + 1] == '*';
        piece.closes = !piece.block;
        piece.end = extended.size();
        piece.markerSize = 2;
        if (!cut) cut = std::memchr(output.data() + searched, '\0', output.size() - searched);
        searched = output.size();
        piece.afterCut = cut;
        pieces->push_back(piece);
      }
      if (extended[opener + 1] == '/') break;
      i = opener + 2;
      inside_ = true;
    }
    // Only the last piece can still be open.
    if (pieces && !pieces->empty() && !pieces->back().closes) pieces->back().end = extended.size();
    const size_t nul = cutAtStart ? 0 : output.find('\0');
    if (nul != std::string::npos) output.resize(nul);
  }

  bool inside_ = false;
};

}  // namespace

namespace bulk {

char* plainCppLines(std::string_view raw, char* out, bool& inside) {
  forEachLine(raw, [&](std::string_view line) {
    const std::string extended = std::string(line) + ' ';
    std::string kept;
    for (size_t i = 0; i < extended.size();) {
      const std::string_view two = std::string_view(extended).substr(i, 2);
      if (inside) {
        inside = two != "*/";
        i += inside ? 1 : 2;
      } else if (two == "//") {
        break;
      } else if (two == "/*") {
        inside = true;
        i += 2;
      } else {
        kept.push_back(extended[i++]);
      }
    }
    if (extended.front() == '\0') kept.clear();
    kept.resize(std::min(kept.size(), kept.find('\0')));
    out = std::copy(kept.begin(), kept.end(), out);
    *out++ = '\r';
    *out++ = '\n';
  });
  return out;
}

}  // namespace bulk

std::unique_ptr<LineFilter> makeCppFilter() { return std::make_unique<CppFilter>(); }

std::unique_ptr<CommentReader> makeCppCommentReader() { return std::make_unique<CppFilter>(); }

}  // namespace mcuclean

#endif  // HWY_ONCE
