#include "strip/quote_filter.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "strip/byte_search.h"
#include "strip/line_shape.h"
#include "strip/scanning_filter.h"

namespace mcuclean {

namespace {

// A51 and Delphi: a line comment marker that counts only outside quotes.
struct A51Language : A51Marker {
  // An assembler that runs the C preprocessor joins the next line to a
  // comment ending in a backslash.
  static constexpr bool kSpliceMatters = true;
  using Index = search::BlockIndex<'\n', '\r', '\0', ';', '\'', '"'>;
  static const char* findInCode(Index& index, const char* p) {
    return index.find<'\n', '\r', '\0', ';', '\'', '"'>(p);
  }
  static bool isQuote(char c) { return c == '\'' || c == '"'; }
  static uint64_t quoteBits(Index& index, const char* p) { return index.bitsFrom<'\'', '"'>(p); }
  static uint64_t markerBits(Index& index, const char* p) { return index.bitsFrom<';'>(p); }
};

struct DelphiLanguage : DelphiMarker {
  static constexpr bool kSpliceMatters = false;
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
  if constexpr (Language::kText.size() == 1) {
    return at;
  } else {
    const char* second = skipCrs(at + 1, end);
    return second < end && *second == Language::kText[1] ? second : nullptr;
  }
}

template <class Language>
class QuoteFilter final : public ScanningFilter {
 public:
  explicit QuoteFilter(bool quickLines) : ScanningFilter(quickLines) {}

  void reset() override { lines_ = 0; }

  char* filterLines(std::string_view raw, char* out) override {
    forgetColumns();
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
  const char* quickLine(typename Language::Index& index, const char* p, const char* end,
                        char*& out) const {
    if (!quickLines_ || readingComments()) return nullptr;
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
    if (Language::kSpliceMatters && noting_ && cuts && endsInBackslash(p, block + lf))
      return nullptr;
    const char* stop = block + (cuts ? __builtin_ctzll(cuts) : lf - (crs != 0));
    LineOutput output{out, p, false, end};
    output.keepTo(stop);
    out = putLineEnd(output.out, cuts == 0);
    return block + lf;
  }

  const char* scanLine(typename Language::Index& index, const char* p, const char* end,
                       char*& outRef) {
    if (const char* lf = quickLine(index, p, end, outRef)) {
      ++lines_;
      return lf + 1;
    }
    const char* const lineStart = p;
    char* const outStart = outRef;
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
        if (readingComments())
          commentOpens(q - lineStart, line.out - outStart, line.cut, false, Language::kText.size(),
                       true);
        lineEnd = index.template find<'\n'>(q);
        if (Language::kSpliceMatters && noting_ && endsInBackslash(q + 1, lineEnd)) {
          note(lines_, lineStart, q,
               "comment ends in a backslash: an assembler that runs the C preprocessor also "
               "treats the next line as comment",
               true);
        }
        break;
      }
    }
    std::memcpy(line.out, "\r\n", 2);
    outRef = line.out + 2;
    ++lines_;
    return lineEnd == end ? end : lineEnd + 1;
  }

  // The last byte of [from, lineEnd) that is no blank or CR is a backslash:
  // the C preprocessor splices the line, also with blanks behind it.
  static bool endsInBackslash(const char* from, const char* lineEnd) {
    const char* q = lineEnd;
    while (q > from && (isBlank(q[-1]) || q[-1] == '\r')) --q;
    return q > from && q[-1] == '\\';
  }

  // A marker inside the quotes (quote, q) is where the default filter cuts.
  void noteMarkers(const char* lineStart, const char* quote, const char* q, const char* end) {
    if (!noting_) return;
    for (const char* at = quote + 1; at < q; ++at) {
      if (*at == Language::kText[0] && markerAt<Language>(at, end)) {
        // Built by appending: gcc 12 warns falsely (-Wrestrict) on the chained '+'.
        std::string text = "'";
        text.append(Language::kText);
        text.append("' inside a quoted string cuts the line here");
        note(lines_, lineStart, at, std::move(text));
        return;
      }
    }
  }

  size_t lines_ = 0;
};

}  // namespace

std::unique_ptr<LiteralFilter> makeA51LiteralFilter(bool quickLines) {
  return std::make_unique<QuoteFilter<A51Language>>(quickLines);
}

std::unique_ptr<LiteralFilter> makeDelphiLiteralFilter(bool quickLines) {
  return std::make_unique<QuoteFilter<DelphiLanguage>>(quickLines);
}

}  // namespace mcuclean
