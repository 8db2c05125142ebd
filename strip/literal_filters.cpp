#include "strip/literal_filters.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "strip/byte_search.h"

namespace mcuclean {

bool literalQuickLinesDisabled = false;

namespace {

// CRs are not part of a line: the byte that follows another is the next one
// that is not a CR; end when there is none.
const char* skipCrs(const char* q, const char* end) {
  while (q < end && *q == '\r') ++q;
  return q;
}

// The last byte before `q` that is not a CR and not before `from`; null if none.
const char* lastNonCr(const char* from, const char* q) {
  while (q > from) {
    --q;
    if (*q != '\r') return q;
  }
  return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The output of one line as it is built: kept text is copied from `from` up to
// each place where the scan stops keeping, unless a NUL has cut the line.
struct LineOutput {
  char* out;
  const char* from;
  bool cut;
  const char* inputEnd;  // the end of what the filter was given

  // Short pieces are copied 32 bytes at once: the output has room behind what
  // is written (kBulkSlack), the input is read only within its end.
  void keepTo(const char* q) {
    if (!cut) {
      const size_t size = q - from;
      if (size <= 32 && inputEnd - from >= 32) {
        std::memcpy(out, from, 32);
      } else {
        std::memcpy(out, from, size);
      }
      out += size;
    }
    from = q;
  }
  void put(char c) {
    if (!cut) *out++ = c;
  }
};

// A line whose first byte is NUL gives the empty text, whatever it holds.
bool startsWithNul(const char* line, const char* end) {
  const char* first = skipCrs(line, end);
  return first < end && *first == '\0';
}

// Everything shared by the literal-aware filters: the per-line path through
// the bulk scan, and the causes they note.
class ScanningFilter : public LiteralFilter {
 public:
  void filterLine(std::string_view extended, std::string& output) override {
    line_.assign(extended.data(), extended.size() - 1);
    line_.push_back('\n');
    if (scratch_.size() < maxBulkOutput(line_.size())) scratch_.resize(maxBulkOutput(line_.size()));
    const char* end = filterLines(line_, scratch_.data());
    output.assign(scratch_.data(), end - 2 - scratch_.data());
  }

 protected:
  // Columns count the line's bytes without its CRs, as the per-line path sees it.
  static size_t columnOf(const char* lineStart, const char* at) {
    size_t column = 1;
    for (const char* q = lineStart; q < at; ++q) column += *q != '\r';
    return column;
  }

  void note(size_t line, const char* lineStart, const char* at, std::string text) {
    causes_.push_back({line, columnOf(lineStart, at), std::move(text)});
  }

 private:
  std::string line_;
  std::string scratch_;
};

// A51 and Delphi: a line comment marker that counts only outside quotes.
struct A51Language {
  using Index = search::BlockIndex<'\n', '\r', '\0', ';', '\'', '"'>;
  static const char* findInCode(Index& index, const char* p) {
    return index.find<'\n', '\r', '\0', ';', '\'', '"'>(p);
  }
  static bool isQuote(char c) { return c == '\'' || c == '"'; }
  static uint64_t quoteBits(Index& index, const char* p) { return index.bitsFrom<'\'', '"'>(p); }
  static uint64_t markerBits(Index& index, const char* p) { return index.bitsFrom<';'>(p); }
  static constexpr std::string_view kMarker = ";";
  static constexpr const char* kInQuotes = "';' inside a quoted string cuts the line here";
};

struct DelphiLanguage {
  using Index =
      search::BlockIndex<'\n', '\r', '\0', '/', '\'', '"'>;  // '"' only for the shared quote search
  static const char* findInCode(Index& index, const char* p) {
    return index.find<'\n', '\r', '\0', '/', '\''>(p);
  }
  static bool isQuote(char c) { return c == '\''; }
  static uint64_t quoteBits(Index& index, const char* p) { return index.bitsFrom<'\''>(p); }
  // A pair's second slash lies in the same line, so in the same block.
  static uint64_t markerBits(Index& index, const char* p) {
    const uint64_t slashes = index.bitsFrom<'/'>(p);
    return slashes & slashes >> 1;
  }
  static constexpr std::string_view kMarker = "//";
  static constexpr const char* kInQuotes = "'//' inside a quoted string cuts the line here";
};

template <class Index>
const char* findInQuote(Index& index, char quote, const char* p) {
  return quote == '\'' ? index.template find<'\n', '\r', '\0', '\''>(p)
                       : index.template find<'\n', '\r', '\0', '"'>(p);
}

// The marker's first byte is at `at`: whether the rest of it follows, with CRs
// between its bytes skipped. Returns its last byte, or null.
template <class Language>
const char* markerAt(const char* at, const char* end) {
  if constexpr (Language::kMarker.size() == 1) {
    return at;
  } else {
    const char* second = skipCrs(at + 1, end);
    return second < end && *second == Language::kMarker[1] ? second : nullptr;
  }
}

template <class Language>
class QuoteFilter final : public ScanningFilter {
 public:
  void reset() override { lines_ = 0; }

  char* filterLines(std::string_view raw, char* out) override {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    typename Language::Index index(p, end);
    while (p < end) p = scanLine(index, p, end, out);
    return out;
  }

 private:
  // The usual line in one step: it lies in one block, holds no CR but the one
  // before its LF, no NUL, and no quote before its first marker, so it comes
  // out as the default filter gives it. Returns its end, or null for any
  // other line.
  static const char* quickLine(typename Language::Index& index, const char* p, const char* end,
                               char*& out) {
    if (literalQuickLinesDisabled) return nullptr;
    uint64_t lfs = index.template bitsFrom<'\n'>(p);
    if (!lfs && p != index.block()) {
      index.startBlockAt(p);
      lfs = index.template bitsFrom<'\n'>(p);
    }
    if (!lfs) return nullptr;
    const char* block = index.block();
    const unsigned lf = __builtin_ctzll(lfs);
    const uint64_t line = (lfs & -lfs) - 1;
    const uint64_t crs = index.template bitsFrom<'\r'>(p) & line;
    const uint64_t lastByte = uint64_t{1} << lf >> 1;
    if ((crs & ~lastByte) || (index.template bitsFrom<'\0'>(p) & line)) return nullptr;
    const uint64_t cuts = Language::markerBits(index, p) & line;
    const uint64_t beforeCut = cuts ? (cuts & -cuts) - 1 : line;
    if (Language::quoteBits(index, p) & beforeCut) return nullptr;
    const char* stop = block + (cuts ? __builtin_ctzll(cuts) : lf - (crs != 0));
    LineOutput output{out, p, false, end};
    output.keepTo(stop);
    std::memcpy(output.out, " \r\n", 4);
    out = output.out + 3 - (cuts != 0);
    if (cuts) std::memcpy(output.out, "\r\n", 2);
    return block + lf;
  }

  const char* scanLine(typename Language::Index& index, const char* p, const char* end,
                       char*& outRef) {
    if (const char* lf = quickLine(index, p, end, outRef)) {
      ++lines_;
      return lf + 1;
    }
    const char* const lineStart = p;
    LineOutput line{outRef, p, startsWithNul(p, end), end};
    char quote = 0;
    const char* quoteStart = nullptr;
    const char* lineEnd = nullptr;
    for (;;) {
      const char* q = quote ? findInQuote(index, quote, p) : Language::findInCode(index, p);
      if (q == end || *q == '\n') {
        if (quote) noteMarkers(lineStart, quoteStart, q, end);
        line.keepTo(q);
        line.put(' ');
        lineEnd = q;
        break;
      }
      const char c = *q;
      p = q + 1;
      if (c == '\r') {
        line.keepTo(q);
        line.from = p;
      } else if (c == '\0') {
        line.keepTo(q);
        line.cut = true;
      } else if (quote) {
        if (c == quote) {
          noteMarkers(lineStart, quoteStart, q, end);
          quote = 0;
        }
      } else if (Language::isQuote(c)) {
        quote = c;
        quoteStart = q;
      } else if (markerAt<Language>(q, end)) {
        line.keepTo(q);
        lineEnd = index.template find<'\n'>(q);
        break;
      }
    }
    std::memcpy(line.out, "\r\n", 2);
    outRef = line.out + 2;
    ++lines_;
    return lineEnd == end ? end : lineEnd + 1;
  }

  // A marker inside the quotes (quote, q) is where the default filter cuts.
  void noteMarkers(const char* lineStart, const char* quote, const char* q, const char* end) {
    if (!noting_) return;
    for (const char* at = quote + 1; at < q; ++at) {
      if (*at == Language::kMarker[0] && markerAt<Language>(at, end)) {
        note(lines_, lineStart, at, Language::kInQuotes);
        return;
      }
    }
  }

  size_t lines_ = 0;
};

bool isIdentifierByte(unsigned char c) {
  return static_cast<unsigned>((c | 0x20) - 'a') < 26u || static_cast<unsigned>(c - '0') < 10u ||
         c == '_' || c == '$' || c >= 0x80;
}

bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10u; }

// The identifier or preprocessing number that runs right up to `q` (start is
// null when the byte before `q` ends neither).
struct TokenBefore {
  const char* start = nullptr;
  bool number = false;
};

// Lexes back to a byte that ends every identifier and number, then forward
// over identifiers, numbers and other bytes up to `q`. `from` is where the
// code in hand starts (a line start or a literal's or comment's end).
TokenBefore tokenBefore(const char* from, const char* q) {
  const char* s = q;
  while (s > from) {
    const char c = s[-1];
    if (isIdentifierByte(c) || c == '.') {
      --s;
    } else if ((c == '+' || c == '-') && s - 1 > from && std::strchr("eEpP", s[-2]) && s[-2]) {
      --s;
    } else if (c == '\'' && s < q && isIdentifierByte(*s)) {
      --s;
    } else {
      break;
    }
  }
  TokenBefore token;
  const char* t = s;
  while (t < q) {
    const char c = *t;
    if (isDigit(c) || (c == '.' && t + 1 < q && isDigit(t[1]))) {
      token = {t, true};
      ++t;
      while (t < q) {
        const char d = *t;
        if (std::strchr("eEpP", d) && d && t + 1 < q && (t[1] == '+' || t[1] == '-')) {
          t += 2;
        } else if (isIdentifierByte(d) || d == '.') {
          ++t;
        } else if (d == '\'' && t + 1 < q && isIdentifierByte(t[1])) {
          t += 2;
        } else {
          break;
        }
      }
    } else if (isIdentifierByte(c)) {
      token = {t, false};
      while (t < q && isIdentifierByte(*t)) ++t;
    } else {
      token = {};
      ++t;
    }
  }
  return t == q ? token : TokenBefore{};
}

bool isRawPrefix(std::string_view prefix) {
  return prefix == "R" || prefix == "uR" || prefix == "UR" || prefix == "LR" || prefix == "u8R";
}

// A delimiter of a raw string holds up to 16 bytes, none of them a space, a
// parenthesis, a backslash or a control byte of the layout.
bool isDelimiterByte(char c) { return c != '\0' && !std::strchr(" ()\\\t\v\f\r\n", c); }

class CppLiteralFilter final : public ScanningFilter {
 public:
  void reset() override {
    state_ = State::Code;
    pendingSlash_ = pendingStar_ = escapePending_ = false;
    lines_ = 0;
  }

  char* filterLines(std::string_view raw, char* out) override {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    Index index(p, end);
    index_ = &index;
    mayHoldLoneCr_ = search::holdsCrNotBeforeLf(p, end);
    while (p < end) p = scanLine(p, end, out);
    index_ = nullptr;
    return out;
  }

 private:
  using Index = search::BlockIndex<'\n', '\r', '\0', '/', '"', '\'', '\\', ')', '*'>;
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
  };

  // The usual line in one step, in code or in a block comment: it lies in one
  // block, holds no CR but the one before its LF, no NUL, no splice, and no
  // quote in its code, so that only "//", "/*" and "*/" matter. Returns its
  // LF, or null for any other line, which the scan then takes byte event by
  // byte event. Block comments are left to that scan while causes are noted.
  const char* quickLine(const char* p, const char* end, char*& out) {
    if (literalQuickLinesDisabled || pendingSlash_ || pendingStar_ ||
        (state_ != State::Code && state_ != State::Block))
      return nullptr;
    Index& index = *index_;
    uint64_t lfs = index.bitsFrom<'\n'>(p);
    if (!lfs && p != index.block()) {
      index.startBlockAt(p);
      lfs = index.bitsFrom<'\n'>(p);
    }
    if (!lfs) return nullptr;
    const char* block = index.block();
    const unsigned lf = __builtin_ctzll(lfs);
    const uint64_t line = ((lfs & -lfs) - 1) & (~uint64_t{0} << (p - block));  // [p, LF)
    const uint64_t crs = index.bitsFrom<'\r'>(p) & line;
    const uint64_t lastByte = uint64_t{1} << lf >> 1;
    if ((crs & ~lastByte) || (index.bitsFrom<'\0'>(p) & line)) return nullptr;
    const char* textEnd = block + lf - (crs != 0);
    if (textEnd > p && textEnd[-1] == '\\') return nullptr;
    const uint64_t slashes = index.bitsFrom<'/'>(p) & line;
    const uint64_t stars = index.bitsFrom<'*'>(p) & line;
    const uint64_t doubleQuotes = index.bitsFrom<'"'>(p) & line;
    const uint64_t singleQuotes = index.bitsFrom<'\''>(p) & line;
    const uint64_t quotes = doubleQuotes | singleQuotes;
    const uint64_t closers = stars & slashes >> 1;
    LineOutput output{out, p, false, end};
    uint64_t rest = line;
    State state = state_;
    bool openedHere = false;
    for (;;) {
      if (state == State::Block) {
        const uint64_t closer = closers & rest;
        if (!closer) break;
        const unsigned at = __builtin_ctzll(closer);
        rest &= ~uint64_t{0} << (at + 2);
        if (openedHere) output.put(' ');  // the standards put one space where it was
        output.from = block + at + 2;
        state = State::Code;
        continue;
      }
      const uint64_t slash = slashes & rest & -(slashes & rest);
      if (const uint64_t quote = quotes & rest & (slash ? slash - 1 : ~uint64_t{0})) {
        // A plain literal that closes on the line: no prefix or number in
        // front (raw strings, digit separators), no backslash inside.
        const uint64_t open = quote & -quote;
        const unsigned at = __builtin_ctzll(open);
        if (block + at > p && isIdentifierByte(block[at - 1])) return nullptr;
        const uint64_t after = rest & ~((open << 1) - 1);
        const uint64_t same = (block[at] == '"' ? doubleQuotes : singleQuotes) & after;
        if (!same) return nullptr;
        const uint64_t close = same & -same;
        const uint64_t inside = (close - 1) & after;
        if (index.bitsFrom<'\\'>(p) & inside) return nullptr;
        if (noting_ && ((slashes | stars) & inside)) return nullptr;
        rest &= ~((close << 1) - 1);
        continue;
      }
      if (!slash) break;
      const unsigned at = __builtin_ctzll(slash);
      if (slash & slashes >> 1) {
        output.keepTo(block + at);
        state = State::LineComment;
        break;
      }
      rest &= ~uint64_t{0} << (at + 1);
      if (!(slash & stars >> 1)) continue;  // a '/' of its own is text
      if (noting_) return nullptr;
      output.keepTo(block + at);
      rest &= ~uint64_t{0} << (at + 2);
      state = State::Block;
      openedHere = true;
    }
    if (state == State::Code) {
      output.keepTo(textEnd);
      output.put(' ');
    }
    std::memcpy(output.out, "\r\n", 2);
    out = output.out + 2;
    state_ = state == State::Block ? State::Block : State::Code;
    return block + lf;
  }

  const char* scanLine(const char* p, const char* end, char*& outRef) {
    if (const char* lf = quickLine(p, end, outRef)) {
      ++lines_;
      return lf + 1;
    }
    if (!mayHoldLoneCr_) return scanInPlace(p, end, outRef);
    // memchr leaves the index on the block the scan goes on with.
    const void* found = std::memchr(p, '\n', end - p);
    const char* lf = found ? static_cast<const char*>(found) : end;
    const void* cr = std::memchr(p, '\r', lf - p);
    if (cr && skipCrs(static_cast<const char*>(cr), end) != lf) {
      // A CR inside the line is no part of it, yet raw string delimiters,
      // prefixes and numbers are read byte after byte: the line is scanned
      // from a copy without its CRs, exactly as the per-line path sees it.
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
    Line line{
        p,     {outRef, p, startsWithNul(p, end), end}, p, p, nullptr, nullptr, p, nullptr, false,
        outRef};
    p = continueFromPreviousLine(line, p, end);
    const char* q = nullptr;
    while (!(q = step(line, p, end))) {
    }
    std::memcpy(line.output.out, "\r\n", 2);
    outRef = line.output.out + 2;
    ++lines_;
    return q == end ? end : q + 1;
  }

  // Markers split by a splice, and an escape split from the byte it escapes.
  const char* continueFromPreviousLine(Line& line, const char* p, const char* end) {
    const char* first = skipCrs(p, end);
    const bool lone = first < end && *first == '\\' && *skipCrs(first + 1, end) == '\n';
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
        return first + 1;
      }
      line.carrySplit = lone;
    } else if (pendingStar_) {
      pendingStar_ = false;
      if (first < end && *first == '/') {
        if (noting_)
          note(lines_, line.start, first,
               "'*/' split by a backslash-newline ends a block comment here");
        state_ = State::Code;
        line.output.from = line.codeStart = first + 1;
        return first + 1;
      }
      line.carrySplit = lone;
    } else if (escapePending_) {
      escapePending_ = false;
      if (first < end && *first != '\n') {
        line.output.keepTo(p);
        line.output.from = first;
        if (*first == '\0') line.output.cut = true;
        line.escaped = first;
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

  const char* stepCode(Line& line, const char*& p, const char* end) {
    for (;;) {
      const char* q = index_->find<'\n', '\r', '\0', '/', '"', '\''>(p);
      if (q == end || *q == '\n') {
        pendingSlash_ = line.carrySplit || endsWithSplitMarker(line.codeStart, q, '/');
        keepToLineEnd(line, q);
        return q;
      }
      p = q + 1;
      switch (*q) {
        case '\r':
          line.output.keepTo(q);
          line.output.from = p;
          break;
        case '\0':
          line.output.keepTo(q);
          line.output.cut = true;
          break;
        case '/': {
          const char* second = skipCrs(q + 1, end);
          if (second == end || (*second != '/' && *second != '*')) break;
          line.output.keepTo(q);
          p = second + 1;
          if (*second == '/') {
            state_ = State::LineComment;
            line.commentMarker = q;
          } else {
            state_ = State::Block;
            line.blockOpener = q;
            line.bodyStart = p;
          }
          return nullptr;
        }
        case '"': {
          const TokenBefore token = tokenBefore(line.codeStart, q);
          const char* body = nullptr;
          if (token.start && !token.number &&
              isRawPrefix(std::string_view(token.start, q - token.start)))
            body = openRawString(q + 1, end);
          line.literalStart = q;
          if (body) {
            state_ = State::Raw;
            p = body;
          } else {
            state_ = State::String;
          }
          return nullptr;
        }
        case '\'': {
          const TokenBefore token = tokenBefore(line.codeStart, q);
          if (token.number && p < end && isIdentifierByte(*p)) break;  // a digit separator
          line.literalStart = q;
          state_ = State::Char;
          return nullptr;
        }
      }
    }
  }

  // Keeps the rest of a line that ends outside a comment and appends the
  // space, unless its output ends in a backslash: a compiler reads backslash,
  // space, line end as a splice too, yet warns about it, and inside a raw
  // string the space would become part of the string.
  static void keepToLineEnd(Line& line, const char* lineEnd) {
    line.output.keepTo(lineEnd);
    if (line.output.out != line.outStart && line.output.out[-1] == '\\') return;
    line.output.put(' ');
  }

  // The line ends in `marker` (the '/' of an opener, the '*' of a closer)
  // followed by a splice, with the marker at or behind `from`.
  static bool endsWithSplitMarker(const char* from, const char* lineEnd, char marker) {
    const char* splice = lastNonCr(from, lineEnd);
    if (!splice || *splice != '\\') return false;
    const char* before = lastNonCr(from, splice);
    return before && *before == marker;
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
      const char* q = index_->find<'\n', '\r', '\0', '\\', kQuote>(p);
      if (q == end || *q == '\n') {
        noteMarkersInLiteral(line, q, end);
        const char* splice = lastNonCr(line.literalStart + (line.literalStart != line.start), q);
        if (splice && *splice == '\\') {
          escapePending_ = splice == line.escaped;
        } else {
          state_ = State::Code;
        }
        keepToLineEnd(line, q);
        return q;
      }
      p = q + 1;
      switch (*q) {
        case '\r':
          line.output.keepTo(q);
          line.output.from = p;
          break;
        case '\0':
          line.output.keepTo(q);
          line.output.cut = true;
          break;
        case '\\': {
          const char* next = skipCrs(p, end);
          if (next == end || *next == '\n') break;  // a splice, seen at the line's end
          if (next != p) {
            line.output.keepTo(p);
            line.output.from = next;
          }
          if (*next == '\0') {
            line.output.keepTo(next);
            line.output.cut = true;
          }
          line.escaped = next;
          p = next + 1;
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
        keepToLineEnd(line, q);
        return q;
      }
      p = q + 1;
      switch (*q) {
        case '\r':
          line.output.keepTo(q);
          line.output.from = p;
          break;
        case '\0':
          line.output.keepTo(q);
          line.output.cut = true;
          break;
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
    const char* splice = lastNonCr(p, q);
    if (splice && *splice == '\\') {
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
        return q;
      }
      p = q + 1;
      const char* slash = skipCrs(p, end);
      if (slash == end || *slash != '/') continue;
      p = slash + 1;
      if (line.blockOpener) {
        // The standards put one space where the comment was.
        if (noting_ && removedBetweenNonBlanks(line, p, end)) {
          note(lines_, line.start, line.blockOpener,
               "block comment between two non-blank bytes removed without a space");
        }
        line.output.put(' ');
        line.blockOpener = nullptr;
      }
      line.output.from = line.codeStart = p;
      state_ = State::Code;
      return nullptr;
    }
  }

  bool removedBetweenNonBlanks(const Line& line, const char* after, const char* end) const {
    const char* next = skipCrs(after, end);
    if (next == end || *next == '\n' || isBlank(*next)) return false;
    const char* lineOut = line.output.out;
    return !line.output.cut && lineOut != line.outStart && !isBlank(lineOut[-1]);
  }

  void noteMarkersInLiteral(const Line& line, const char* q, const char* end) {
    if (!noting_) return;
    const char* kind = state_ == State::String ? "a string literal"
                       : state_ == State::Char ? "a character literal"
                                               : "a raw string literal";
    const char* from = line.literalStart;
    for (const char* at = from; at + 1 < q; ++at) {
      const char* second = skipCrs(at + 1, end);
      if (second >= q) break;
      const char* what = nullptr;
      if (*at == '/' && *second == '/') {
        what = "'//' inside %s cuts the line here";
      } else if (*at == '/' && *second == '*') {
        what = "'/*' inside %s opens a block comment here";
      } else if (*at == '*' && *second == '/') {
        what = "'*/' inside %s ends a block comment here";
      }
      if (what) {
        std::string text(what);
        text.replace(text.find("%s"), 2, kind);
        note(lines_, line.start, at, std::move(text));
        return;
      }
    }
  }

  State state_ = State::Code;
  bool pendingSlash_ = false;  // the last line ended in '/' and a splice, in code
  bool pendingStar_ = false;   // the last line ended in '*' and a splice, in a block comment
  bool escapePending_ =
      false;  // a backslash ending the last line's literal escapes this line's first byte
  std::string rawCloser_;  // ")delimiter\"" of the raw string in hand
  size_t lines_ = 0;
  Index* index_ = nullptr;  // the bulk call's index of the bytes that matter
  std::string withoutCrs_;
  bool mayHoldLoneCr_ = false;  // the bulk call's bytes hold a CR not right before an LF
};

// Runs the default and the literal-aware filter side by side and reports the
// lines whose outputs differ in more than blanks.
class ReportingFilter final : public LineFilter {
 public:
  ReportingFilter(std::unique_ptr<LineFilter> textual, std::unique_ptr<LiteralFilter> literal,
                  bool writeLiterals, std::function<void(const Warning&)> onWarning)
      : textual_(std::move(textual)),
        literal_(std::move(literal)),
        writeLiterals_(writeLiterals),
        onWarning_(std::move(onWarning)) {
    literal_->noteCauses(true);
  }

  void reset() override {
    textual_->reset();
    literal_->reset();
    literal_->takeCauses();
    lines_ = 0;
    earlier_.reset();
  }

  void filterLine(std::string_view extended, std::string& output) override {
    textual_->filterLine(extended, textualLine_);
    literal_->filterLine(extended, literalLine_);
    const std::vector<Cause> causes = literal_->takeCauses();
    compareLine(textualLine_, literalLine_, causes, 0);
    output = writeLiterals_ ? literalLine_ : textualLine_;
  }

  char* filterLines(std::string_view raw, char* out) override {
    const size_t room = maxBulkOutput(raw.size());
    if (other_.size() < room) other_.resize(room);
    char* const textual = writeLiterals_ ? other_.data() : out;
    char* const literal = writeLiterals_ ? out : other_.data();
    const char* textualEnd = textual_->filterLines(raw, textual);
    const char* literalEnd = literal_->filterLines(raw, literal);
    const std::vector<Cause> causes = literal_->takeCauses();
    std::string_view textualLines(textual, textualEnd - textual);
    std::string_view literalLines(literal, literalEnd - literal);
    size_t next = 0;
    // Outputs hold no CR or LF of their own: every line ends at its CR LF.
    for (;;) {
      // Most lines come out the same both ways: all of them up to where the
      // outputs first part are passed over at once.
      const size_t same = wholeLinesInCommon(textualLines, literalLines);
      if (same > 0) {
        next = passOverLines(
            std::count(textualLines.data(), textualLines.data() + same, '\n'), causes, next);
        textualLines.remove_prefix(same);
        literalLines.remove_prefix(same);
      }
      const size_t a = textualLines.find('\r');
      const size_t b = literalLines.find('\r');
      if (a == std::string_view::npos || b == std::string_view::npos) break;
      next = compareLine(textualLines.substr(0, a), literalLines.substr(0, b), causes, next);
      textualLines.remove_prefix(a + 2);
      literalLines.remove_prefix(b + 2);
    }
    return writeLiterals_ ? out + (literalEnd - literal) : out + (textualEnd - textual);
  }

 private:
  // The bytes of the whole lines (each ending in LF) that begin both texts.
  static size_t wholeLinesInCommon(std::string_view a, std::string_view b) {
    const size_t size = std::min(a.size(), b.size());
    size_t same = 0;
    while (same + 64 <= size && std::memcmp(a.data() + same, b.data() + same, 64) == 0) same += 64;
    while (same < size && a[same] == b[same]) ++same;
    const void* lf = memrchr(a.data(), '\n', same);
    return lf ? static_cast<const char*>(lf) - a.data() + 1 : 0;
  }

  // Moves past `count` lines whose two outputs are equal, as compareLine
  // would, and returns the index of the first cause of a later line.
  size_t passOverLines(size_t count, const std::vector<Cause>& causes, size_t next) {
    lines_ += count;
    for (; next < causes.size() && causes[next].line < lines_; ++next) earlier_ = causes[next];
    return next;
  }

  // Compares the line numbered lines_ (from 0), reports it when it differs,
  // and returns the index of the first cause of a later line.
  size_t compareLine(std::string_view textual, std::string_view literal,
                     const std::vector<Cause>& causes, size_t next) {
    const size_t line = lines_++;
    const Cause* own = nullptr;
    for (; next < causes.size() && causes[next].line <= line; ++next) {
      if (causes[next].line == line && !own) own = &causes[next];
      earlier_ = causes[next];
    }
    if (sameOnceBlanksCollapsed(textual, literal)) return next;
    Warning warning;
    warning.line = line + 1;
    if (own) {
      warning.column = own->column;
      warning.text = own->text;
    } else if (earlier_) {
      warning.column = 1;
      warning.text = "follows from line " + std::to_string(earlier_->line + 1) + ", column " +
                     std::to_string(earlier_->column) + ": " + earlier_->text;
    } else {
      warning.column = 1;
      warning.text = "the line reads differently when quotes are taken into account";
    }
    onWarning_(warning);
    return next;
  }

  std::unique_ptr<LineFilter> textual_;
  std::unique_ptr<LiteralFilter> literal_;
  const bool writeLiterals_;
  const std::function<void(const Warning&)> onWarning_;
  size_t lines_ = 0;
  std::optional<Cause> earlier_;
  std::string textualLine_, literalLine_;
  std::vector<char> other_;
};

}  // namespace

std::unique_ptr<LiteralFilter> makeLiteralFilter(Remover remover) {
  switch (remover) {
    case Remover::A51:
      return std::make_unique<QuoteFilter<A51Language>>();
    case Remover::Delphi:
      return std::make_unique<QuoteFilter<DelphiLanguage>>();
    case Remover::Cpp:
      return std::make_unique<CppLiteralFilter>();
  }
  return nullptr;
}

std::unique_ptr<LineFilter> makeFilterFor(Remover remover, const Options& options) {
  if (options.onWarning) {
    return std::make_unique<ReportingFilter>(makeLineFilter(remover), makeLiteralFilter(remover),
                                             options.literals, options.onWarning);
  }
  if (options.literals) return makeLiteralFilter(remover);
  return makeLineFilter(remover);
}

namespace {

bool isCollapsedBlank(char c) { return isBlank(c) || c == '\r' || c == '\n'; }

// The next byte of the collapsed text at or behind `i`: a blank run stands for
// one space, except at either end.
class CollapsedBytes {
 public:
  explicit CollapsedBytes(std::string_view text) : text_(text) { skipBlanks(); }
  bool atEnd() const { return i_ == text_.size(); }
  char take() {
    if (isCollapsedBlank(text_[i_])) {
      skipBlanks();
      return ' ';
    }
    return text_[i_++];
  }

 private:
  void skipBlanks() {
    while (i_ < text_.size() && isCollapsedBlank(text_[i_])) ++i_;
  }
  std::string_view text_;
  size_t i_ = 0;
};

}  // namespace

bool sameOnceBlanksCollapsed(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Trailing blanks go first, so that a blank run is always followed by text.
  while (!a.empty() && isCollapsedBlank(a.back())) a.remove_suffix(1);
  while (!b.empty() && isCollapsedBlank(b.back())) b.remove_suffix(1);
  CollapsedBytes x(a), y(b);
  while (!x.atEnd() && !y.atEnd())
    if (x.take() != y.take()) return false;
  return x.atEnd() && y.atEnd();
}

}  // namespace mcuclean
