#include "strip/cpp_literal_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "strip/byte_search.h"
#include "strip/cpp_directives.h"
#include "strip/cpp_header_names.h"
#include "strip/cpp_quick_lines.h"
#include "strip/cpp_tokens.h"
#include "strip/inline_asm.h"
#include "strip/line_shape.h"
#include "strip/scanning_filter.h"

namespace mcuclean {

namespace {

bool isRawPrefix(std::string_view prefix) {
  return prefix == "R" || prefix == "uR" || prefix == "UR" || prefix == "LR" || prefix == "u8R";
}

// A delimiter of a raw string holds up to 16 bytes, none of them a space, a
// parenthesis, a backslash or a control byte of the layout.
bool isDelimiterByte(char c) { return c != '\0' && !std::strchr(" ()\\\t\v\f\r\n", c); }

class CppLiteralFilter final : public ScanningFilter {
 public:
  CppLiteralFilter(bool quickLines, bool keepColumns, bool asmComments, bool trigraphs)
      : ScanningFilter(quickLines),
        keepColumns_(keepColumns),
        asmComments_(asmComments),
        trigraphs_(trigraphs) {}

  void reset() override {
    state_ = State::Code;
    pendingSlash_ = pendingStar_ = escapePending_ = slashMoved_ = tokenSplit_ = false;
    lines_ = 0;
    asm_ = AsmBlock::None;
    asmInDirective_ = asmAwaitsText_ = false;
    asmDepth_ = 0;
    directive_ = false;
    continuesInto_ = kNoLine;
    quickLineNoted_ = false;
  }

  char* filterLines(std::string_view raw, char* out) override {
    forgetColumns();
    const char* p = raw.data();
    const char* const end = p + raw.size();
    Index index(p, end);
    index_ = &index;
    // Most bytes in hand hold no assembler: one search over them spares
    // every line its own.
    mayHoldAsm_ =
        asmComments_ && (asm_ != AsmBlock::None || search::findString(p, end, "asm") != end);
    if (!mayHoldAsm_) {
      stops_.clear();
      nextStop_ = 0;
      asmComment_ = asmPieceSplit_ = pragmaOpensBlock_ = false;
    }
    end_ = end;
    // While causes are noted, the trigraph of a backslash anywhere sends the bytes in hand
    // through the byte events, which look for it: it is rare.
    mayHoldTrigraph_ = (noting_ || trigraphs_) && holdsTrigraphBackslash(p, end);
    // The block scan leaves each line with a cause to the byte events, so
    // it runs while causes are noted too.
    if (quickLines_ && !readingComments() && !keepColumns_ && !mayHoldAsm_ && !mayHoldTrigraph_) {
      out = cppQuickLines(*this, index, p, end, out);
    } else {
      out = lineByLine(
          p, end, out, [&](const char* q, char*& o) { return quickLine(q, end, o); },
          [&](const char* q, char*& o) { return scanEvents(q, end, o); });
    }
    index_ = nullptr;
    return out;
  }

  // What cppQuickLines asks of the filter.
  bool quickAt() const {
    return !pendingSlash_ && !pendingStar_ && !escapePending_ && !directiveGoesOn() &&
           !tokenSplit_ && (state_ == State::Code || state_ == State::Block);
  }
  bool inBlock() const { return state_ == State::Block; }
  void setInBlock(bool block) { state_ = block ? State::Block : State::Code; }
  // Out of line, so that the block scan around its call keeps its state in
  // registers.
  __attribute__((noinline)) const char* eventLine(const char* p, char*& out) {
    return readEventLine(p, out,
                         [this](const char* q, char*& o) { return scanEvents(q, end_, o); });
  }
  void quickLinesDone(size_t count) { lines_ += count; }
  // The block scan's line, `quickLines` lines after the last it told of,
  // holds a marker (0 "//", 1 "/*", 2 "*/") inside a plain literal at `at`:
  // noted as the byte events note it, and the line handed to a report as
  // theirs are once it has ended (quickLineEnded, where the scan stands in a
  // block or not behind it), or its causes forgotten where the scan leaves
  // it to the byte events after all (forgetQuickLine).
  void noteMarkerInQuickLiteral(size_t quickLines, const char* lineStart, const char* lineOut,
                                bool lineInBlock, const char* at, int marker, bool string) {
    const size_t line = lines_ + quickLines;
    if (!quickLineNoted_) {
      quickLineNoted_ = true;
      causesBeforeQuickLine_ = causes_.size();
      quickLine_.line = line;
      quickLine_.begin = lineStart;
      quickLine_.outBegin = lineOut;
      quickLine_.before = lineInBlock;
    }
    note(line, lineStart, at, CauseText::fixed(kMarkerInLiteral[marker][string ? 0 : 1]));
  }
  void quickLineEnded(const char* out, bool inBlock) {
    if (!quickLineNoted_) [[likely]]
      return;
    quickLineNoted_ = false;
    if (!eventLines_) return;
    // Lines of a block scan end in LF; later lines may have been written
    // behind it, up to `out`.
    quickLine_.end =
        static_cast<const char*>(std::memchr(quickLine_.begin, '\n', end_ - quickLine_.begin)) + 1;
    quickLine_.outEnd = static_cast<const char*>(
                            std::memchr(quickLine_.outBegin, '\n', out - quickLine_.outBegin)) +
                        1;
    quickLine_.after = inBlock;
    eventLines_->push_back(quickLine_);
  }
  void forgetQuickLine() {
    if (!quickLineNoted_) return;
    quickLineNoted_ = false;
    causes_.resize(causesBeforeQuickLine_);
  }
  bool notesCauses() const { return noting_; }
  bool leavesOutIdleSpaces() const { return idleSpacesOut_; }

  bool holdsByteForNextLine() const override { return slashMoved_; }
  // The '/' moved behind a splice goes back where it stood, or to the start
  // of a line of a lone splice that carried it on.
  void putBackHeldByte(std::string& output) const override {
    if (!slashMoved_) return;
    const size_t at = std::min(slashAt_, output.size());
    if (slashBlankLeft_ && at < output.size()) {
      output[at] = '/';
    } else {
      output.insert(at, 1, '/');
    }
  }

  // Columns and inline assembler's comments make the outputs part with no
  // cause to note.
  bool readsAsDefaultWhereQuiet() const override { return !keepColumns_ && !asmComments_; }
  std::optional<bool> blockStateBetweenLines() const override {
    if (!quickAt() || asm_ != AsmBlock::None) return std::nullopt;
    return state_ == State::Block;
  }

 private:
  using Index = search::BlockIndex<'\n', '\r', '\0', '/', '"', '\'', '\\', ')', '*', '#'>;
  enum class State : unsigned char { Code, LineComment, Block, String, Char, Raw };

  // What one line's scan keeps track of besides the filter's state.
  struct Line {
    const char* start;
    LineOutput output;
    const char* codeStart;      // where the code in hand starts, for looking back at a quote
    const char* literalStart;   // the opening quote of the literal in hand, or the line start
    const char* escaped;        // the last byte a backslash escaped in a literal
    const char* blockOpener;    // the '/' of a block comment opened on this line, or null
    const char* bodyStart;      // the first byte of the block comment on this line
    const char* commentMarker;  // the first '/' of a "//" comment on this line, or null
    bool carrySplit;            // a line of a lone splice keeps a pending split marker
    char* outStart;             // where the line's output begins
    const char* tokensFrom;     // the code start `tokens` reads from
    TokenReader tokens;         // the tokens before the quotes of the code in hand
    // The first block comment opened on this line right behind a backslash,
    // while causes are noted.
    const char* behindBackslash = nullptr;

    // The identifier or number right before the quote at `q` in the code in hand.
    TokenBefore tokenBefore(const char* q) {
      if (tokensFrom != codeStart) {
        tokensFrom = codeStart;
        tokens = TokenReader(codeStart);
      }
      return tokens.before(q);
    }
  };

  // The bytes of a usual line that matter, one bit per byte from its start.
  struct UsualLine {
    const char* start;
    unsigned lf;          // the position of its LF from its start
    const char* textEnd;  // its end without the CR before its LF
    uint64_t rest;        // the bytes from its start up to its LF
    uint64_t slashes, stars, doubleQuotes, singleQuotes, backslashes;
  };

  // The usual line in one step, in code or in a block comment: its LF lies
  // within 64 bytes, it holds no CR but the one before its LF, no NUL, no splice, and no
  // quote in its code, so that only "//", "/*" and "*/" matter. Returns its
  // LF, or null for any other line, which the scan then takes byte event by
  // byte event. Block comments are left to that scan while causes are noted.
  const char* quickLine(const char* p, const char* end, char*& out) {
    if (!quickLines_ || readingComments() || pendingSlash_ || pendingStar_ || mayHoldTrigraph_ ||
        tokenSplit_ || directiveGoesOn() || (state_ != State::Code && state_ != State::Block))
      return nullptr;
    UsualLine line;
    if (!findUsualLine(p, line)) return nullptr;
    if (mayHoldAsm_ && (asm_ != AsmBlock::None || memmem(p, line.textEnd - p, "asm", 3) != nullptr))
      return nullptr;
    LineOutput output = LineOutput::ofLine(out, p, end, shape_);
    State state = state_;
    if (!scanUsualLine(line, output, state)) return nullptr;
    // A block comment that a directive's line leaves open goes on in it.
    if (state == State::Block && state_ == State::Code && startsDirective(p, end, trigraphs_))
      return nullptr;
    if (state == State::Code) output.keepToEnd(line.textEnd, shape_);
    std::memcpy(output.out, "\r\n", 2);
    out = output.out + 2;
    state_ = state == State::Block ? State::Block : State::Code;
    return line.start + line.lf;
  }

  // Fills `line` for the line from p when its LF lies within 64 bytes, it holds no CR
  // but the one before its LF, no NUL, and ends in no splice.
  bool findUsualLine(const char* p, UsualLine& line) const {
    const Index::Window w = index_->windowAt(p);
    const uint64_t lfs = w.bits<'\n'>();
    if (!lfs) return false;
    line.start = p;
    line.lf = __builtin_ctzll(lfs);
    line.rest = (lfs & -lfs) - 1;  // [p, LF)
    const uint64_t crs = w.bits<'\r'>() & line.rest;
    const uint64_t lastByte = uint64_t{1} << line.lf >> 1;
    if ((crs & ~lastByte) || (w.bits<'\0'>() & line.rest)) return false;
    line.textEnd = line.start + line.lf - (crs != 0);
    if (spliceOf(p, line.textEnd)) return false;
    line.slashes = w.bits<'/'>() & line.rest;
    line.stars = w.bits<'*'>() & line.rest;
    line.doubleQuotes = w.bits<'"'>() & line.rest;
    line.singleQuotes = w.bits<'\''>() & line.rest;
    line.backslashes = w.bits<'\\'>() & line.rest;
    return true;
  }

  // Goes through the markers and plain literals of a usual line in `state`,
  // keeping its code in `output`, and leaves the state at its end. False when
  // the line needs the byte event scan after all.
  bool scanUsualLine(UsualLine& line, LineOutput& output, State& state) const {
    const uint64_t quotes = line.doubleQuotes | line.singleQuotes;
    const uint64_t closers = line.stars & line.slashes >> 1;
    bool openedHere = false;
    const char* opener =
        line.start;  // the block comment's '/', or the line start for one from before
    for (;;) {
      if (state == State::Block) {
        const uint64_t closer = closers & line.rest;
        if (!closer) return true;
        const unsigned at = __builtin_ctzll(closer);
        line.rest &= ~uint64_t{0} << (at + 2);
        if (keepColumns_) {
          putBlanksFor(output, opener, line.start + at + 2);
        } else if (openedHere) {
          output.put(' ');  // the standards put one space where it was
        }
        output.from = line.start + at + 2;
        state = State::Code;
        continue;
      }
      const uint64_t slash = line.slashes & line.rest & -(line.slashes & line.rest);
      if (const uint64_t quote = quotes & line.rest & (slash ? slash - 1 : ~uint64_t{0})) {
        if (!passPlainLiteral(line, quote & -quote)) return false;
        continue;
      }
      if (!slash) return true;
      const unsigned at = __builtin_ctzll(slash);
      if (((slash & line.slashes >> 1) || (slash & line.stars >> 1)) &&
          (insideHeaderName(line.start, line.start + at, line.textEnd) ||
           (noting_ && followsBackslash(line.start, line.start + at))))
        return false;
      if (slash & line.slashes >> 1) {
        if (noting_ && line.start + at + 2 < line.textEnd && line.start[at + 2] == '*')
          return false;
        output.keepTo(line.start + at);
        state = State::LineComment;
        return true;
      }
      line.rest &= ~uint64_t{0} << (at + 1);
      if (!(slash & line.stars >> 1)) continue;  // a '/' of its own is text
      if (noting_) return false;
      output.keepTo(line.start + at);
      line.rest &= ~uint64_t{0} << (at + 2);
      state = State::Block;
      openedHere = true;
      opener = line.start + at;
    }
  }

  // Moves a usual line's scan behind the literal that the quote `open` opens
  // when it is a plain one that closes on the line: no prefix or number in
  // front (raw strings, digit separators), no backslash inside, and, while
  // causes are noted, no marker inside. False for any other literal.
  bool passPlainLiteral(UsualLine& line, uint64_t open) const {
    const unsigned at = __builtin_ctzll(open);
    const char* block = line.start;
    // A number may end in '.', '+' or '-' ("7.", "1e+") and still go on
    // behind a digit separator.
    if (block + at > line.start && (isIdentifierByte(block[at - 1]) || block[at - 1] == '.' ||
                                    block[at - 1] == '+' || block[at - 1] == '-'))
      return false;
    const uint64_t after = line.rest & ~((open << 1) - 1);
    const uint64_t same = (block[at] == '"' ? line.doubleQuotes : line.singleQuotes) & after;
    if (!same) return false;
    const uint64_t close = same & -same;
    const uint64_t inside = (close - 1) & after;
    if (line.backslashes & inside) return false;
    if (noting_ && ((line.slashes | line.stars) & inside)) return false;
    line.rest &= ~((close << 1) - 1);
    return true;
  }

  // The line from p byte event by byte event; returns where the next starts.
  const char* scanEvents(const char* p, const char* end, char*& outRef) {
    // memchr leaves the index on the block the scan goes on with.
    const void* found = std::memchr(p, '\n', end - p);
    const char* lf = found ? static_cast<const char*>(found) : end;
    const void* cr = std::memchr(p, '\r', lf - p);
    if (cr &&
        (skipCrs(static_cast<const char*>(cr), end) != lf || endsWithSplitMarker(p, lf, '/'))) {
      // A CR inside the line is no part of it, yet raw string delimiters,
      // prefixes and numbers are read byte after byte: the line is scanned
      // from a copy without its CRs, exactly as the per-line path sees it.
      // So is a line whose '/' before a splice may go behind it: the CR
      // behind the splice would keep the '/' in the output before the line
      // end tells that it goes.
      scanWithoutCrs(std::string_view(p, lf - p), outRef);
      return lf == end ? end : lf + 1;
    }
    return scanInPlace(p, end, outRef);
  }

  // Rare: kept out of line so that the usual scan stays inlined.
  __attribute__((noinline)) void scanWithoutCrs(std::string_view line, char*& out) {
    std::string& copy = withoutCrs_;
    copy.clear();
    for (char c : line)
      if (c != '\r') copy.push_back(c);
    copy.push_back('\n');
    Index* const outer = index_;
    Index index(copy.data(), copy.data() + copy.size());
    index_ = &index;
    scanInPlace(copy.data(), copy.data() + copy.size(), out);
    index_ = outer;
  }

  __attribute__((always_inline)) const char* scanInPlace(const char* p, const char* end,
                                                         char*& outRef) {
    Line line{p,       LineOutput::ofLine(outRef, p, end, shape_),
              p,       p,
              nullptr, nullptr,
              p,       nullptr,
              false,   outRef,
              nullptr, TokenReader()};
    if (readingComments() && (state_ == State::Block || state_ == State::LineComment))
      commentGoesOn(line.output.cut, state_ == State::Block, state_ == State::LineComment);
    if (mayHoldAsm_) startAssemblerLine(p, end);
    if (continuesInto_ != lines_)
      directive_ = state_ == State::Code && startsDirective(p, end, trigraphs_);
    p = continueFromPreviousLine(line, p, end);
    const char* q = nullptr;
    while (!(q = step(line, p, end))) {
    }
    if ((state_ != State::Raw && spliceOf(line.start, q)) || (directive_ && state_ == State::Block))
      continuesInto_ = lines_ + 1;
    if (noting_) noteTokenSplitAtLineEnd(line, q);
    if (pragmaOpensBlock_) asm_ = AsmBlock::Pragma;
    // A macro's body ends with its directive, and a block opened in it too.
    if (asm_ == AsmBlock::Keyword && asmInDirective_ && continuesInto_ != lines_ + 1)
      asm_ = AsmBlock::None;
    if (line.behindBackslash && !(directive_ && state_ == State::Block))
      noteSpliceLeftByComment(line, line.behindBackslash);
    if (noting_ && startsWithNul(line.start, end)) noteNulFirst(line, end);
    std::memcpy(line.output.out, "\r\n", 2);
    outRef = line.output.out + 2;
    ++lines_;
    return q == end ? end : q + 1;
  }

  // Markers split by a splice, and an escape split from the byte it escapes.
  const char* continueFromPreviousLine(Line& line, const char* p, const char* end) {
    const char* first = skipCrs(p, end);
    // The end of the bytes in hand ends a last line as its LF would.
    const char* afterFirst = first < end ? first + 1 : end;
    while (afterFirst < end && (*afterFirst == '\r' || isBlank(*afterFirst))) ++afterFirst;
    const bool trigraphFirst = trigraphs_ && end - first >= 3 && isTrigraphBackslash(first);
    if (trigraphFirst) afterFirst = first + 3;
    while (afterFirst < end && (*afterFirst == '\r' || isBlank(*afterFirst))) ++afterFirst;
    const bool lone = first < end && (*first == '\\' || trigraphFirst) &&
                      (afterFirst == end || *afterFirst == '\n');
    if (pendingSlash_) {
      pendingSlash_ = false;
      if (first < end && (*first == '/' || *first == '*')) {
        if (noting_) {
          note(lines_, line.start, first,
               *first == '/' ? "'//' split by a backslash-newline starts a line comment here"
                             : "'/*' split by a backslash-newline opens a block comment here");
        }
        state_ = *first == '/' ? State::LineComment : State::Block;
        line.bodyStart = first + 1;
        // The splice joins the lines: the comment stands for one space here.
        const bool moved = slashMoved_;
        if (moved && *first == '*') line.blockOpener = first;
        slashMoved_ = false;
        if (readingComments()) {
          commentOpens(first - line.start, outAt(line), line.output.cut, *first == '*', 1,
                       *first == '/');
          if (moved) commentAfterHeldSlash();
        }
        return first + 1;
      }
      line.carrySplit = lone;
      // A '/' of its own after all: it goes here, behind the splice.
      if (!lone && noting_)
        note(lines_, line.start, first,
             "a '/' ends the line before with a splice: the literal-aware output writes it here",
             true);
      if (slashMoved_ && !lone) {
        line.output.put('/');
        slashMoved_ = false;
      }
      if (slashMoved_) {
        slashAt_ = 0;
        slashBlankLeft_ = false;
      }
    } else if (pendingStar_) {
      pendingStar_ = false;
      if (first < end && *first == '/') {
        if (noting_)
          note(lines_, line.start, first,
               "'*/' split by a backslash-newline ends a block comment here");
        state_ = State::Code;
        if (keepColumns_) putBlanksFor(line.output, p, first + 1);
        line.output.from = line.codeStart = first + 1;
        if (readingComments()) commentCloses(first + 1 - line.start, outAt(line));
        return first + 1;
      }
      line.carrySplit = lone;
    } else if (escapePending_) {
      escapePending_ = false;
      if (first < end && *first != '\n') {
        keepEscapedByte(line, p, first);
        return first + 1;
      }
    }
    return p;
  }

  // Scans from `p` until the state changes or the line ends; returns the
  // line's end (its LF, or end) once it has ended, else null with `p` moved on.
  const char* step(Line& line, const char*& p, const char* end) {
    switch (state_) {
      case State::Code:
        return stepCode(line, p, end);
      case State::String:
        return stepQuoted<'"'>(line, p, end);
      case State::Char:
        return stepQuoted<'\''>(line, p, end);
      case State::Raw:
        return stepRaw(line, p, end);
      case State::LineComment:
        return stepLineComment(line, p, end);
      case State::Block:
        return stepBlock(line, p, end);
    }
    return end;
  }

  // Code up to the next quote, comment marker or line end.
  const char* stepCode(Line& line, const char*& p, const char* end) {
    for (;;) {
      const char* q = index_->find<'\n', '\r', '\0', '/', '"', '\''>(p);
      if (const inline_asm::Stop* stop = assemblerStop(line, p, q)) {
        p = passAssemblerStop(line, *stop, end);
        continue;
      }
      if (q == end || *q == '\n') return endCodeLine(line, q);
      p = q + 1;
      if (keepLayoutByte(line, q)) continue;
      const bool opened = *q == '/'   ? openComment(line, q, p, end)
                          : *q == '"' ? openString(line, q, p, end)
                                      : openCharacter(line, q, p, end);
      if (opened) return nullptr;
    }
  }

  // The line ends in code at `lineEnd` (its LF, or end): a '/' that ends it
  // before a splice may start a marker with the next line's first byte.
  const char* endCodeLine(Line& line, const char* lineEnd) {
    noteTrigraphSplice(line, line.codeStart, lineEnd);
    const bool carried = line.carrySplit;
    pendingSlash_ = carried || endsWithSplitMarker(line.codeStart, lineEnd, '/');
    if (pendingSlash_ && !carried) moveSplitSlash(line, lineEnd);
    noteBackslashAtLineEnd(line, lastNonCr(line.codeStart, lineEnd));
    keepToLineEnd(line, lineEnd);
    return lineEnd;
  }

  // The '/' at `q` in code opens a comment when '/' or '*' follows it (CRs
  // aside) outside a header name; `p` then moves behind the marker. Returns
  // whether it opened one.
  bool openComment(Line& line, const char* q, const char*& p, const char* end) {
    const char* second = skipCrs(q + 1, end);
    if (second == end || (*second != '/' && *second != '*')) return false;
    // "??/" is a backslash where trigraphs are replaced: its '/' is none.
    if (q - line.start >= 2 && q[-1] == '?' && q[-2] == '?') {
      noteTrigraph(line, q - 2, q + 1, "its '/' starts no comment");
      if (trigraphs_) return false;
    }
    if (insideHeaderName(line.start, q, end)) {
      if (noting_)
        note(lines_, line.start, q,
             CauseText::fixed(*second == '/'
                                  ? "'//' inside a header name cuts the line here"
                                  : "'/*' inside a header name opens a block comment here"));
      return false;
    }
    line.output.keepTo(q);
    // Nothing follows a line comment on its line: the output ends here. A
    // block comment's line ends with what follows it.
    if (noting_ && followsBackslashInCode(line, q)) {
      if (*second == '/') {
        noteSpliceLeftByComment(line, q);
        line.behindBackslash = nullptr;
      } else if (!line.behindBackslash) {
        line.behindBackslash = q;
      }
    }
    p = second + 1;
    if (asmComment_ && readingComments()) {
      // The assembler comment ends as a piece where the C comment
      // starts; it goes on behind one that closes on the line.
      commentCloses(q - line.start, outAt(line));
      asmPieceSplit_ = true;
    }
    if (readingComments())
      commentOpens(q - line.start, outAt(line), asmComment_ ? asmCutBefore_ : line.output.cut,
                   *second == '*', p - q, *second == '/');
    if (*second == '/') {
      const char* const next = skipCrs(p, end);  // the input may end in the CRs
      if (noting_ && next < end && *next == '*')
        note(lines_, line.start, q,
             "'//' followed by '*': C89 (-std=c89, -ansi) has no line comments and reads "
             "'/' and a block comment here",
             true);
      state_ = State::LineComment;
      line.commentMarker = q;
    } else {
      state_ = State::Block;
      line.blockOpener = q;
      line.bodyStart = p;
    }
    return true;
  }

  // The '"' at `q` in code opens a string literal, raw behind a raw prefix
  // with a valid delimiter (then `p` moves to its text). Always opens one.
  bool openString(Line& line, const char* q, const char*& p, const char* end) {
    const TokenBefore token = line.tokenBefore(q);
    if (tokenSplit_) noteSplitTokenBeforeQuote(line, token, q, p, end);
    const char* body = nullptr;
    if (token.start && !token.number && isRawPrefix(std::string_view(token.start, q - token.start)))
      body = openRawString(q + 1, end);
    if (body && followsLiteral(line, token.start)) {
      // C++ lexes an identifier right behind a literal as the literal's
      // suffix, so this prefix begins no token; GNU C lexes a new token here.
      if (noting_)
        note(lines_, line.start, token.start,
             "raw string prefix right behind a literal: C++ reads it as the literal's suffix "
             "and an ordinary string here; GNU C (gcc's default for C, -std=gnu*) reads a raw "
             "string",
             true);
      body = nullptr;
    }
    line.literalStart = q;
    if (body) {
      state_ = State::Raw;
      p = body;
    } else {
      state_ = State::String;
    }
    return true;
  }

  // Whether the token at `token` starts right behind a literal's closing
  // quote. A quote before an identifier in code is one: an opening quote
  // would have opened a literal, and a digit separator belongs to its number.
  static bool followsLiteral(const Line& line, const char* token) {
    return token > line.start && (token[-1] == '"' || token[-1] == '\'');
  }

  // The '\'' at `q` in code opens a character literal unless it is a digit
  // separator: a number before it and an identifier byte behind.
  bool openCharacter(Line& line, const char* q, const char* p, const char* end) {
    const TokenBefore token = line.tokenBefore(q);
    if (tokenSplit_) noteSplitTokenBeforeQuote(line, token, q, p, end);
    if (token.number && p < end && isIdentifierByte(*p)) return false;
    line.literalStart = q;
    state_ = State::Char;
    return true;
  }

  // While causes are noted: the identifier or number (or a literal's
  // closing quote) that a line in code ends in before its splice, which a
  // compiler joins to the next line's first token. This reading lexes the
  // token before a quote within its line, so where the joined token reads
  // the quote otherwise, the line is named.
  void noteTokenSplitAtLineEnd(const Line& line, const char* lineEnd) {
    const bool carried = tokenSplit_;
    tokenSplit_ = false;
    if (state_ == State::Char) {
      // "1'" and a splice, then "000": the quote is a digit separator once
      // the lines join, while this reading opens a character literal here.
      if (line.literalStart + 1 == spliceOf(line.start, lineEnd) &&
          tokenBefore(line.codeStart, line.literalStart).number)
        noteFirst(lines_, line.start, line.literalStart, CauseText::fixed(kSplitSeparator), true);
      return;
    }
    const char* splice = state_ == State::Code ? spliceOf(line.start, lineEnd) : nullptr;
    if (!splice) return;
    const TokenBefore token = tokenBefore(line.codeStart, splice);
    if (token.start) {
      std::string joined = carried && token.start == line.start ? splitToken_ : std::string();
      const bool number = joined.empty() ? token.number : splitNumber_;
      joined.append(token.start, std::min<size_t>(splice - token.start, kSplitTokenKept));
      joined.resize(std::min(joined.size(), kSplitTokenKept));
      splitToken_ = std::move(joined);
      splitNumber_ = number;
      splitSuffix_ = carried && token.start == line.start ? splitSuffix_
                                                          : followsLiteral(line, token.start);
      tokenSplit_ = true;
    } else if (splice > line.start && (splice[-1] == '"' || splice[-1] == '\'')) {
      // A literal closed right before the splice: what follows is its suffix.
      splitToken_.clear();
      splitNumber_ = false;
      splitSuffix_ = true;
      tokenSplit_ = true;
    }
  }

  // The first quote of a line behind such a split token: named where the
  // joined token reads it otherwise than the line's own token does.
  void noteSplitTokenBeforeQuote(const Line& line, const TokenBefore& token, const char* q,
                                 const char* p, const char* end) {
    tokenSplit_ = false;
    const bool fromStart = token.start == line.start || (!token.start && q == line.start);
    if (line.codeStart != line.start || !fromStart) return;
    std::string joined = splitToken_;
    if (token.start) joined.append(token.start, q - token.start);
    const bool joinedNumber = !splitSuffix_ && (splitToken_.empty() ? token.number : splitNumber_);
    if (*q == '"') {
      const bool ownRaw = token.start && !token.number &&
                          isRawPrefix(std::string_view(token.start, q - token.start));
      const bool joinedRaw = !splitSuffix_ && !joinedNumber && isRawPrefix(joined);
      if (ownRaw != joinedRaw)
        noteFirst(lines_, line.start, q, CauseText::fixed(joinedRaw ? kSplitRawPrefix : kSplitNoRawPrefix),
             true);
    } else {
      const bool next = p < end && isIdentifierByte(*p);
      const bool ownSeparator = token.number && next;
      if (ownSeparator != (joinedNumber && next))
        noteFirst(lines_, line.start, q, CauseText::fixed(ownSeparator ? kSplitCharacter : kSplitSeparator),
             true);
    }
  }

  static constexpr size_t kSplitTokenKept = 4;  // longer than any raw prefix
  static constexpr const char* kSplitRawPrefix =
      "token split by a backslash-newline before a quote: a compiler joins the lines first and "
      "reads a raw string prefix here";
  static constexpr const char* kSplitNoRawPrefix =
      "token split by a backslash-newline before a quote: a compiler joins the lines first and "
      "reads no raw string prefix here";
  static constexpr const char* kSplitSeparator =
      "number split by a backslash-newline at a quote: a compiler joins the lines first and "
      "reads a digit separator here";
  static constexpr const char* kSplitCharacter =
      "token split by a backslash-newline before a quote: a compiler joins the lines first and "
      "reads a character literal here";

  // A CR or NUL at `q` in the text of a line's code or literal, a NUL noted
  // with the state it lies in: true when it was one (see LineOutput).
  bool keepLayoutByte(Line& line, const char* q) {
    if (*q == '\0') noteNul(lines_, line.start, q, kindOf(state_));
    return line.output.keepLayoutByte(q);
  }

  // The byte at `escaped` that a backslash escapes, in a literal, where the
  // text before it was kept up to `behind` (the byte behind the backslash;
  // CRs may lie between the two).
  void keepEscapedByte(Line& line, const char* behind, const char* escaped) {
    if (escaped != behind) {
      line.output.keepTo(behind);
      line.output.from = escaped;
    }
    if (*escaped == '\0') {
      noteNul(lines_, line.start, escaped, kindOf(state_));
      line.output.meetNul(escaped);
    }
    line.escaped = escaped;
  }

  // A line whose text ends in the backslash at `last` (null for none) gets
  // the default reading's space between the backslash and the line end,
  // which compilers read as a splice all the same but warn about.
  void noteBackslashAtLineEnd(const Line& line, const char* last) {
    if (!noting_ || !last || *last != '\\') return;
    note(lines_, line.start, last,
         "line ends in a backslash: the space the default remover appends comes between the "
         "backslash and the line end (compilers warn)",
         true);
  }

  // The line ends in a '/' and a splice, which may make a comment marker of
  // the next line's first byte. Written, the '/' goes behind the splice: a
  // comment starts at its first byte, and the lines stay joined whatever the
  // next one holds (a comment kept whole gets it back, see
  // putBackHeldByte). Kept where the output is only compared (so that it
  // stands as the default one does), and where CRs lie between the two.
  // Where columns are kept, a blank takes its place, and a '/' of its own
  // shifts the next line by one byte.
  void moveSplitSlash(Line& line, const char* lineEnd) {
    const char* slash = lastNonCr(line.codeStart, spliceOf(line.codeStart, lineEnd));
    if (noting_)
      note(lines_, line.start, slash,
           "'/' before a backslash-newline: the literal-aware output writes it behind the splice, "
           "where the next line's first byte may complete a comment marker",
           true);
    if (noting_ && idleSpacesOut_) return;
    if (slash < line.output.from) return;
    line.output.keepTo(slash);
    slashAt_ = outAt(line);
    slashBlankLeft_ = keepColumns_ && !line.output.cut;
    if (keepColumns_) line.output.put(' ');
    line.output.from = slash + 1;
    slashMoved_ = true;
  }

  // Keeps the rest of a line that ends outside a comment.
  void keepToLineEnd(Line& line, const char* lineEnd) const {
    line.output.keepToEnd(lineEnd, shape_);
  }

  // The line ends in `marker` (the '/' of an opener, the '*' of a closer)
  // followed by a splice, with the marker at or behind `from`.
  // The line to come goes on in a directive that the lines before began.
  bool directiveGoesOn() const { return directive_ && continuesInto_ == lines_; }

  // Where the text [from, end) of a line ends in a splice: its backslash, or
  // the first byte of the trigraph that stands for one where trigraphs are
  // replaced; null when it ends otherwise.
  const char* spliceOf(const char* from, const char* end) const {
    if (const char* backslash = spliceAtEnd(from, end)) return backslash;
    if (!trigraphs_) return nullptr;
    const char* q = end;
    while (q > from && (isBlank(q[-1]) || q[-1] == '\r')) --q;
    return q - from >= 3 && isTrigraphBackslash(q - 3) ? q - 3 : nullptr;
  }

  // Whether [p, end) holds the trigraph of a backslash. A '?' is rare, and a
  // search for it far quicker than one for the three bytes.
  static bool holdsTrigraphBackslash(const char* p, const char* end) {
    while (end - p >= 3) {
      const void* found = std::memchr(p, '?', end - p - 2);
      if (!found) return false;
      p = static_cast<const char*>(found);
      if (isTrigraphBackslash(p)) return true;
      // CRs are no part of a line: the scan of a line with CRs inside reads
      // it without them.
      const char* second = skipCrs(p + 1, end);
      if (second < end && *second == '?') {
        const char* third = skipCrs(second + 1, end);
        if (third < end && *third == '/') return true;
      }
      ++p;
    }
    return false;
  }

  // The three bytes from `at` are the trigraph of a backslash.
  static bool isTrigraphBackslash(const char* at) {
    return at[0] == '?' && at[1] == '?' && at[2] == '/';
  }

  bool endsWithSplitMarker(const char* from, const char* lineEnd, char marker) const {
    const char* splice = spliceOf(from, lineEnd);
    if (!splice) return false;
    const char* before = lastNonCr(from, splice);
    if (!before || *before != marker) return false;
    // The '/' of the trigraph of a backslash is none where trigraphs are
    // replaced.
    return !(trigraphs_ && marker == '/' && before - from >= 2 && before[-1] == '?' &&
             before[-2] == '?');
  }

  // Reads the delimiter behind R" and returns the first byte of the raw
  // string's text, or null when no valid delimiter and '(' follow on the line.
  const char* openRawString(const char* d, const char* end) {
    const char* const begin = d;
    while (d < end && d - begin <= 16 && *d != '(' && isDelimiterByte(*d)) ++d;
    if (d == end || *d != '(' || d - begin > 16) return nullptr;
    // push_back rather than assign(")"): gcc 12 warns falsely (-Wrestrict)
    // about the inlined assign of a literal.
    rawCloser_.clear();
    rawCloser_.push_back(')');
    rawCloser_.append(begin, d);
    rawCloser_.push_back('"');
    return d + 1;
  }

  template <char kQuote>
  const char* stepQuoted(Line& line, const char*& p, const char* end) {
    for (;;) {
      const char* const from = p;
      const char* q = trigraphs_ ? index_->find<'\n', '\r', '\0', '\\', '/', kQuote>(p)
                                 : index_->find<'\n', '\r', '\0', '\\', kQuote>(p);
      while (const inline_asm::Stop* stop = assemblerStop(line, p, q))
        if (stop->mark == inline_asm::Mark::BlockEnd) endBlock(line, line.start + stop->at);
      if (q == end || *q == '\n') {
        noteMarkersInLiteral(line, q, end);
        const char* splice = spliceOf(line.literalStart + (line.literalStart != line.start), q);
        if (splice) {
          escapePending_ = splice == line.escaped;
          noteBackslashAtLineEnd(line, lastNonCr(splice, q));
        } else {
          state_ = State::Code;
        }
        keepToLineEnd(line, q);
        return q;
      }
      p = q + 1;
      if (keepLayoutByte(line, q)) continue;
      switch (*q) {
        case '/':
          // The trigraph of a backslash, where trigraphs are replaced.
          if (q - from < 2 || q[-1] != '?' || q[-2] != '?') break;
          [[fallthrough]];
        case '\\': {
          const char* next = skipCrs(p, end);
          if (next == end || *next == '\n') break;  // a splice, seen at the line's end
          keepEscapedByte(line, p, next);
          p = next + (trigraphs_ && end - next >= 3 && isTrigraphBackslash(next) ? 3 : 1);
          break;
        }
        default:  // the closing quote
          noteMarkersInLiteral(line, q, end);
          state_ = State::Code;
          line.codeStart = p;
          return nullptr;
      }
    }
  }

  const char* stepRaw(Line& line, const char*& p, const char* end) {
    for (;;) {
      const char* q = index_->find<'\n', '\r', '\0', ')'>(p);
      if (q == end || *q == '\n') {
        noteMarkersInLiteral(line, q, end);
        if (noting_)
          note(lines_, line.start, q,
               "line ends inside a raw string literal: the space the default remover appends "
               "goes into the string",
               true);
        keepToLineEnd(line, q);
        return q;
      }
      p = q + 1;
      if (keepLayoutByte(line, q)) continue;
      switch (*q) {
        default:
          if (static_cast<size_t>(end - q) >= rawCloser_.size() &&
              std::memcmp(q, rawCloser_.data(), rawCloser_.size()) == 0) {
            p = q + rawCloser_.size();
            noteMarkersInLiteral(line, p, end);
            state_ = State::Code;
            line.codeStart = p;
            return nullptr;
          }
      }
    }
  }

  const char* stepLineComment(Line& line, const char*& p, const char* /*end*/) {
    const char* q = index_->find<'\n'>(p);
    noteTrigraphSplice(line, p, q);
    if (spliceOf(p, q)) {
      if (readingComments()) commentContinues();
      if (noting_) {
        note(lines_, line.start, line.commentMarker ? line.commentMarker : line.start,
             "line comment ends in a backslash: a compiler also treats the next line as comment");
      }
    } else {
      state_ = State::Code;
    }
    return q;
  }

  const char* stepBlock(Line& line, const char*& p, const char* end) {
    for (;;) {
      const char* q = index_->find<'\n', '*'>(p);
      if (q == end || *q == '\n') {
        pendingStar_ = line.carrySplit || endsWithSplitMarker(line.bodyStart, q, '*');
        keepSpliceInBlock(line, q);
        return q;
      }
      p = q + 1;
      const char* slash = skipCrs(p, end);
      if (slash == end || *slash != '/') continue;
      p = slash + 1;
      if (line.blockOpener) {
        // The standards put one space where the comment was.
        const bool joins = noting_ && removedBetweenNonBlanks(line, p, end);
        if (joins) {
          note(lines_, line.start, line.blockOpener,
               "block comment between two non-blank bytes removed without a space");
        }
        const bool idle = noting_ && idleSpacesOut_ && !joins;
        if (!keepColumns_ && !idle) line.output.put(' ');
      }
      if (keepColumns_)
        putBlanksFor(line.output, line.blockOpener ? line.blockOpener : line.start, p);
      line.blockOpener = nullptr;
      line.output.from = line.codeStart = p;
      if (readingComments()) commentCloses(p - line.start, outAt(line));
      if (asmPieceSplit_ && readingComments()) commentMergesBack();
      asmPieceSplit_ = false;
      state_ = State::Code;
      return nullptr;
    }
  }

  // In a directive, which a block comment over lines does not end, a line
  // that ends inside one ends in a splice, so that the directive goes on as
  // it does in the source: a backslash, in the column of the line's own
  // splice where columns are kept. A comment opened on the line stands for
  // one space before it. Elsewhere the lines' ends matter not.
  void keepSpliceInBlock(Line& line, const char* lineEnd) {
    if (!directive_) return;
    const char* splice = spliceOf(line.bodyStart, lineEnd);
    // Named whatever the outputs show: a NUL may cut the compared one.
    if (noting_) {
      if (splice) {
        note(lines_, line.start, splice,
             "block comment ends its line in a backslash: the default remover drops the splice, "
             "so the lines it joins come apart",
             true);
      } else {
        note(lines_, line.start, line.blockOpener ? line.blockOpener : line.start,
             "block comment over lines inside a directive: the default remover ends the "
             "directive here",
             true);
      }
    }
    if (keepColumns_ && splice) {
      putBlanksFor(line.output, line.blockOpener ? line.blockOpener : line.start, splice);
    } else if (line.blockOpener && !(noting_ && idleSpacesOut_)) {
      line.output.put(' ');
    }
    // The backslash alone: blanks behind it, which the compiler passes in a
    // comment, it warns about in code.
    line.output.put('\\');
    if (readingComments()) commentHeldUpTo(outAt(line));
  }

  // A line's assembler stops, when the reading removes assembler comments.
  void startAssemblerLine(const char* p, const char* end) {
    const void* lf = std::memchr(p, '\n', end - p);
    const std::string_view text(p, (lf ? static_cast<const char*>(lf) : end) - p);
    pragmaOpensBlock_ = asmComment_ = asmPieceSplit_ = false;
    if (state_ == State::Code && !pendingSlash_ && !escapePending_) {
      const inline_asm::Pragma pragma = inline_asm::pragmaOf(text);
      if (asm_ == AsmBlock::Pragma && pragma == inline_asm::Pragma::EndAsm) asm_ = AsmBlock::None;
      pragmaOpensBlock_ = asm_ == AsmBlock::None && pragma == inline_asm::Pragma::Asm;
      if (asm_ == AsmBlock::Keyword && continuesInto_ != lines_) boundKeywordBlock(text);
    }
    asmAwaitsText_ = false;
    inline_asm::findStops(text, asm_ != AsmBlock::None, stops_);
    nextStop_ = 0;
  }

  // A keyword block ends at a conditional directive that ends or switches
  // the group it opened in, and where its text starts with '{' on the line
  // after the keyword (another compiler's block).
  void boundKeywordBlock(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && (isBlank(text[first]) || text[first] == '\r')) ++first;
    if (asmAwaitsText_ && first < text.size() && text[first] == '{') {
      asm_ = AsmBlock::None;
      return;
    }
    switch (inline_asm::conditionalOf(text)) {
      case inline_asm::Conditional::Opens:
        ++asmDepth_;
        break;
      case inline_asm::Conditional::Switches:
        if (asmDepth_ == 0) asm_ = AsmBlock::None;
        break;
      case inline_asm::Conditional::Closes:
        if (asmDepth_ == 0) {
          asm_ = AsmBlock::None;
        } else {
          --asmDepth_;
        }
        break;
      case inline_asm::Conditional::None:
        break;
    }
  }

  // The next assembler stop at or behind `p` and before `q`, passed over
  // when taken; stops before `p` lay where they count for nothing.
  const inline_asm::Stop* assemblerStop(const Line& line, const char* p, const char* q) {
    while (nextStop_ < stops_.size() && line.start + stops_[nextStop_].at < p) ++nextStop_;
    if (nextStop_ == stops_.size() || line.start + stops_[nextStop_].at >= q) return nullptr;
    return &stops_[nextStop_++];
  }

  // A stop in code; returns where the scan goes on.
  const char* passAssemblerStop(Line& line, const inline_asm::Stop& stop, const char* end) {
    const char* at = line.start + stop.at;
    const char* behind = at + stop.size;
    switch (stop.mark) {
      case inline_asm::Mark::BlockStart:
        if (asm_ == AsmBlock::None) openKeywordBlock(behind, end);
        break;
      case inline_asm::Mark::BlockEnd:
        endBlock(line, at);
        break;
      case inline_asm::Mark::Semicolon:
        if (asm_ != AsmBlock::None && !asmComment_) startAssemblerComment(line, at, end);
        break;
    }
    return behind;
  }

  void openKeywordBlock(const char* behind, const char* end) {
    asm_ = AsmBlock::Keyword;
    asmInDirective_ = directive_;
    asmDepth_ = 0;
    const char* q = behind;
    while (q < end && (isBlank(*q) || *q == '\r')) ++q;
    asmAwaitsText_ = q == end || *q == '\n';
  }

  // ';' in a block starts a comment to the line's end, unless the line ends
  // in a splice: the C preprocessor would join the next line to it.
  void startAssemblerComment(Line& line, const char* at, const char* end) {
    const void* lf = std::memchr(at, '\n', end - at);
    if (spliceOf(at, lf ? static_cast<const char*>(lf) : end)) return;
    line.output.keepTo(at);
    if (readingComments())
      commentOpens(at - line.start, outAt(line), line.output.cut, false, 1, true);
    asmCutBefore_ = line.output.cut;
    line.output.cut = true;
    asmComment_ = true;
  }

  // "__endasm" ends a keyword block, and the comment in hand with it.
  void endBlock(Line& line, const char* at) {
    if (asm_ != AsmBlock::Keyword) return;
    asm_ = AsmBlock::None;
    if (!asmComment_) return;
    asmComment_ = false;
    line.output.cut = asmCutBefore_;
    line.output.from = at;
    if (readingComments()) commentCloses(at - line.start, outAt(line));
  }

  // Where the line's output stands, in bytes from its start.
  static size_t outAt(const Line& line) { return line.output.out - line.outStart; }

  bool removedBetweenNonBlanks(const Line& line, const char* after, const char* end) const {
    const char* next = skipCrs(after, end);
    if (next == end || *next == '\n' || isBlank(*next)) return false;
    const char* lineOut = line.output.out;
    return !line.output.cut && lineOut != line.outStart && !isBlank(lineOut[-1]);
  }

  // Whether the comment marker at `q` follows a backslash in the code,
  // blanks aside, or the trigraph of one where trigraphs are replaced.
  bool followsBackslashInCode(const Line& line, const char* q) const {
    if (followsBackslash(line.codeStart, q)) return true;
    if (!trigraphs_) return false;
    while (q > line.codeStart && isBlank(q[-1])) --q;
    return q - line.codeStart >= 3 && isTrigraphBackslash(q - 3);
  }

  // The source's backslash stood before the comment at `opener` and spliced
  // nothing; where the line's output ends in it, blanks aside, so it does
  // in every mode, and a compiler splices the next line on. (A line that a
  // directive's block comment goes on from ends in a splice of its own.)
  void noteSpliceLeftByComment(const Line& line, const char* opener) {
    const char* q = line.output.out;
    while (q > line.outStart && isBlank(q[-1])) --q;
    const bool backslash =
        q > line.outStart &&
        (q[-1] == '\\' || (trigraphs_ && q - line.outStart >= 3 && isTrigraphBackslash(q - 3)));
    if (!backslash) return;
    noteFirst(
        lines_, line.start, opener,
        "comment behind a backslash: once it is removed the line ends in the backslash, and a "
        "compiler splices the next line on",
        true);
  }

  // A line whose first byte is NUL gives the empty text in the default
  // reading, also where that byte lies in a comment: noted where the line
  // holds text besides.
  void noteNulFirst(const Line& line, const char* end) {
    const bool text = line.output.nulEnds ? line.output.dropped
                                          : std::any_of(line.outStart, line.output.out, [](char c) {
                                              return c != '\0' && !isBlank(c);
                                            });
    if (text) noteNul(lines_, line.start, skipCrs(line.start, end), "");
  }

  // " inside a string literal" and the like, for the literal `state` reads.
  static const char* kindOf(State state) {
    return state == State::String ? " inside a string literal"
           : state == State::Char ? " inside a character literal"
           : state == State::Raw  ? " inside a raw string literal"
                                  : "";
  }

  // The trigraph of a backslash in [from, to), read as itself: where trigraphs are replaced it is
  // a backslash, which here `does` what the text says.
  void noteTrigraph(const Line& line, const char* from, const char* to, const char* does) {
    if (!noting_ || !mayHoldTrigraph_ || to - from < 3) return;
    const void* at = memmem(from, to - from, "?\?/", 3);
    if (!at) return;
    std::string text = trigraphs_ ? "'?\?/' is no backslash in the GNU dialects (gcc's default, "
                                    "-std=gnu*), which replace no trigraphs; read as one, "
                                  : "'?\?/' is a backslash where trigraphs are replaced "
                                    "(-trigraphs, -std=c89 to -std=c17, -ansi): ";
    text.append(does);
    note(lines_, line.start, static_cast<const char*>(at), std::move(text), true);
  }

  // The same for the trigraph of a backslash that ends the line's text before `lineEnd`.
  void noteTrigraphSplice(const Line& line, const char* from, const char* lineEnd) {
    if (!noting_ || !mayHoldTrigraph_) return;
    const char* q = lineEnd;
    while (q > from && (isBlank(q[-1]) || q[-1] == '\r')) --q;
    if (q - from >= 3 && std::memcmp(q - 3, "?\?/", 3) == 0)
      noteTrigraph(line, q - 3, q, "it splices the next line on here");
  }

  void noteMarkersInLiteral(const Line& line, const char* q, const char* end) {
    if (!noting_) return;
    if (state_ != State::Raw)
      noteTrigraph(line, line.literalStart, q, "it escapes a byte of the literal here");
    const size_t literal = literalIndexOf(state_);
    const char* from = line.literalStart;
    for (const char* at = from; at + 1 < q; ++at) {
      if (*at != '/' && *at != '*') continue;
      const char* second = skipCrs(at + 1, end);
      if (second >= q) break;
      int marker = -1;
      if (*at == '/' && *second == '/') {
        marker = 0;
      } else if (*at == '/' && *second == '*') {
        marker = 1;
      } else if (*at == '*' && *second == '/') {
        marker = 2;
      }
      if (marker >= 0) {
        note(lines_, line.start, at, CauseText::fixed(kMarkerInLiteral[marker][literal]));
        return;
      }
    }
  }

  // The texts of a marker met inside a literal, by marker ("//", "/*", "*/")
  // and literal (string, character, raw string), spelled out once.
  static constexpr std::string_view kMarkerInLiteral[3][3] = {
      {"'//' inside a string literal cuts the line here",
       "'//' inside a character literal cuts the line here",
       "'//' inside a raw string literal cuts the line here"},
      {"'/*' inside a string literal opens a block comment here",
       "'/*' inside a character literal opens a block comment here",
       "'/*' inside a raw string literal opens a block comment here"},
      {"'*/' inside a string literal ends a block comment here",
       "'*/' inside a character literal ends a block comment here",
       "'*/' inside a raw string literal ends a block comment here"},
  };
  static size_t literalIndexOf(State state) {
    return state == State::Char ? 1 : state == State::Raw ? 2 : 0;
  }

  // The assembler block the scan is in: one opened by the keyword "__asm", or
  // by a "#pragma asm" line.
  enum class AsmBlock : unsigned char { None, Keyword, Pragma };

  State state_ = State::Code;
  // The block scan's line in hand, while it has causes.
  bool quickLineNoted_ = false;
  size_t causesBeforeQuickLine_ = 0;
  EventLine quickLine_;
  bool pendingSlash_ = false;  // the last line ended in '/' and a splice, in code
  bool pendingStar_ = false;
  // The logical line in hand is a directive.
  bool directive_ = false;
  // The number of the line that the last line read byte event by byte event
  // goes on into (a splice, or a block comment in a directive), or kNoLine.
  static constexpr size_t kNoLine = static_cast<size_t>(-1);
  size_t continuesInto_ = kNoLine;  // the last line ended in '*' and a splice, in a block comment
  bool slashMoved_ = false;         // the pending '/' is not written yet
  // While causes are noted, the last line in code ended in a token (or a
  // literal) before its splice: its first bytes, whether it is a number, and
  // whether it is a literal's suffix.
  bool tokenSplit_ = false;
  std::string splitToken_;
  bool splitNumber_ = false;
  bool splitSuffix_ = false;
  size_t slashAt_ = 0;              // where in the last line's output the moved '/' belongs
  bool slashBlankLeft_ = false;     // a blank stands there in its place
  bool escapePending_ =
      false;  // a backslash ending the last line's literal escapes this line's first byte
  std::string rawCloser_;      // ")delimiter\"" of the raw string in hand
  Index* index_ = nullptr;     // the bulk call's index of the bytes that matter
  const char* end_ = nullptr;  // the bulk call's end
  std::string withoutCrs_;
  const bool keepColumns_;
  const bool asmComments_;
  const bool trigraphs_;     // "?\?/" is a backslash outside raw strings
  bool mayHoldAsm_ = false;  // the bulk call's bytes may hold a block or its start
  bool mayHoldTrigraph_ =
      false;  // noting causes, the bulk call's bytes hold a the trigraph of a backslash
  AsmBlock asm_ = AsmBlock::None;
  bool pragmaOpensBlock_ = false;        // the line is "#pragma asm": a block starts behind it
  bool asmInDirective_ = false;          // the keyword block opened in a directive
  bool asmAwaitsText_ = false;           // nothing followed the keyword on its line
  size_t asmDepth_ = 0;                  // conditional groups opened in the keyword block
  bool asmComment_ = false;              // in an assembler comment on this line: the output is cut
  bool asmCutBefore_ = false;            // whether the output was cut before the comment
  bool asmPieceSplit_ = false;           // a C comment opened inside the assembler comment
  std::vector<inline_asm::Stop> stops_;  // the line's assembler stops
  size_t nextStop_ = 0;
};

}  // namespace

std::unique_ptr<LiteralFilter> makeCppLiteralFilter(bool quickLines, bool keepColumns,
                                                    bool asmComments, bool trigraphs) {
  return std::make_unique<CppLiteralFilter>(quickLines, keepColumns, asmComments, trigraphs);
}

}  // namespace mcuclean
