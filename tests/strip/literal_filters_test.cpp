#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "spliced_comment.h"
#include "strip/byte_search.h"
#include "strip/convert.h"
#include "strip/filter_choice.h"
#include "strip/line_comparer.h"
#include "strip/line_shape.h"
#include "strip/quote_scans.h"
#include "strip/warning_report.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using testing::filterMixed;
using namespace std::string_literals;
using namespace std::string_view_literals;

// The lines of a source as a run passes them to filterLine: cut at LF, CRs
// dropped, one space appended; the piece behind the last LF counts when it
// holds a byte.
std::vector<std::string> extendedLinesOf(std::string_view source) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < source.size()) {
    const size_t lf = source.find('\n', begin);
    const size_t end = lf == std::string_view::npos ? source.size() : lf;
    std::string line;
    for (char c : source.substr(begin, end - begin))
      if (c != '\r') line.push_back(c);
    lines.push_back(line + ' ');
    begin = end + 1;
  }
  return lines;
}

// Every line through the per-line path, as the target would hold it.
std::string perLine(LineFilter& filter, std::string_view source) {
  std::string target, output;
  for (const std::string& line : extendedLinesOf(source)) {
    filter.filterLine(line, output);
    target += output + "\r\n";
  }
  return target;
}

// The whole source through the bulk path at once.
std::string inBulk(LineFilter& filter, std::string_view source) {
  std::string out(maxBulkOutput(source.size()), '\xee');
  out.resize(filter.filterLines(source, out.data()) - out.data());
  return out;
}

// The source through the bulk path of a fresh filter, with the block scan or
// byte event by byte event, in `shape`: its output and the causes it noted,
// as one text.
std::string readInBulk(Remover remover, bool quickLines, bool noting, std::string_view source,
                       LineShape shape = kQuoteAwareShape) {
  auto filter = makeLiteralFilter(remover, quickLines);
  filter->shapeLinesAs(shape);
  filter->noteCauses(noting);
  std::string text = escaped(inBulk(*filter, source));
  for (const Cause& cause : filter->takeCauses()) {
    text += "\n" + std::to_string(cause.line) + ":" + std::to_string(cause.column) +
            (cause.standsAlone ? " alone: " : ": ") + std::string(cause.text);
  }
  return text;
}

struct Row {
  const char* name;
  Remover remover;
  std::string source;
  std::string target;  // every line's output followed by CR LF
};

std::ostream& operator<<(std::ostream& os, const Row& row) {
  return os << row.name << ": " << escaped(row.source);
}

class LiteralFilterRows : public ::testing::TestWithParam<Row> {};

TEST_P(LiteralFilterRows, PerLineAndBulkGiveTheTarget) {
  const Row& row = GetParam();
  auto filter = makeLiteralFilter(row.remover);
  EXPECT_EQ(escaped(perLine(*filter, row.source)), escaped(row.target));
  filter = makeLiteralFilter(row.remover);
  EXPECT_EQ(escaped(inBulk(*filter, row.source)), escaped(row.target));
}

const std::vector<Row>& a51Rows() {
  static const std::vector<Row> rows = {
      Row{"SemicolonInQuotes", Remover::A51, "CJNE A,#';',NEXT", "CJNE A,#';',NEXT\r\n"},
      Row{"CommentAfterQuotes", Remover::A51, "DB 'a;b' ; c", "DB 'a;b' \r\n"},
      Row{"OtherQuoteInside", Remover::A51, "DB \"it's;\" ; c\nDB '\"' ; d",
          "DB \"it's;\" \r\nDB '\"' \r\n"},
      Row{"DoubledQuoteStaysInside", Remover::A51, "DB 'it''s;' ; c", "DB 'it''s;' \r\n"},
      Row{"UnclosedQuoteEndsWithItsLine", Remover::A51, "DB 'abc ; x\nMOV A,B ; y",
          "DB 'abc ; x\r\nMOV A,B \r\n"},
      Row{"PlainComment", Remover::A51, "MOV A,#01H ; load\n;\n", "MOV A,#01H \r\n\r\n"},
      Row{"NulIsAByteLikeAnyOther", Remover::A51, "a\0;b\n'\0;'x"s, "a\0\r\n'\0;'x\r\n"s},
      Row{"CrIsNotPartOfTheLine", Remover::A51, "a'\r;'b\r\r\n", "a';'b\r\n"}};
  return rows;
}

INSTANTIATE_TEST_SUITE_P(A51, LiteralFilterRows, ::testing::ValuesIn(a51Rows()),
                         [](const auto& info) { return std::string(info.param.name); });

const std::vector<Row>& delphiRows() {
  static const std::vector<Row> rows = {
      Row{"SlashesInQuotes", Remover::Delphi, "Write('http://x')", "Write('http://x')\r\n"},
      Row{"DoubledQuote", Remover::Delphi, "s := 'don''t // x'; // c", "s := 'don''t // x'; \r\n"},
      Row{"DoubleQuoteIsText", Remover::Delphi, "a \"b // c\"", "a \"b \r\n"},
      Row{"UnclosedQuote", Remover::Delphi, "s := 'abc // d\nx := 1; // e",
          "s := 'abc // d\r\nx := 1; \r\n"},
      Row{"MarkerAcrossCr", Remover::Delphi, "x /\r/ y\r\n", "x \r\n"},
      Row{"SemicolonIsText", Remover::Delphi, "a;b", "a;b\r\n"}};
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Delphi, LiteralFilterRows, ::testing::ValuesIn(delphiRows()),
                         [](const auto& info) { return std::string(info.param.name); });

const std::vector<Row>& cppRows() {
  static const std::vector<Row> rows = {
      Row{"SlashesInString", Remover::Cpp, "puts(\"http://x\");", "puts(\"http://x\");\r\n"},
      Row{"BlockWithinLineIsOneSpace", Remover::Cpp, "int/**/x;", "int x;\r\n"},
      Row{"EmptyBlockAlone", Remover::Cpp, "/**/\n/* // */ x", " \r\n  x\r\n"},
      Row{"SplicedLineComment", Remover::Cpp, "a // x \\\nb \\\nc\nd", "a \r\n\r\n\r\nd\r\n"},
      Row{"MacroOverThreeLines", Remover::Cpp, "#define SUM(a, b) \\\n  ((a) + \\\r\n   (b)) // c",
          "#define SUM(a, b) \\\r\n  ((a) + \\\r\n   (b)) \r\n"},
      Row{"SpliceBeforeCrs", Remover::Cpp, "x = 1 + \\\r\r\n2;", "x = 1 + \\\r\n2;\r\n"},
      Row{"BackslashThenBlankKeepsItsBytes", Remover::Cpp, "a \\ \nb", "a \\ \r\nb\r\n"},
      Row{"BlockSpanningLines", Remover::Cpp, "a = 1; /* c\n d // e\n e */ b = 2;",
          "a = 1; \r\n\r\n b = 2;\r\n"},
      Row{"RawStringWithDelimiter", Remover::Cpp, "s = R\"xy(a)\" // no\n)xy\"; // c",
          "s = R\"xy(a)\" // no\r\n)xy\"; \r\n"},
      Row{"RawStringPrefixes", Remover::Cpp, "u8R\"(//)\"; LR\"(/*)\"; //c",
          "u8R\"(//)\"; LR\"(/*)\"; \r\n"},
      Row{"RawStringKeepsBackslashes", Remover::Cpp, "R\"(a\\\n// b)\" // c",
          "R\"(a\\\r\n// b)\" \r\n"},
      Row{"IdentifierEndingInRIsNoPrefix", Remover::Cpp, "xR\"(//)\" // c", "xR\"(//)\" \r\n"},
      Row{"InvalidRawDelimiterIsAString", Remover::Cpp, "R\"a b(x)a b\" // c",
          "R\"a b(x)a b\" \r\n"},
      // An identifier right behind a literal is its suffix: the quote behind
      // it opens an ordinary string, whose line the comment ends.
      Row{"RawPrefixBehindAStringIsASuffix", Remover::Cpp, "s = \"\"R\"d(a)\" // )d\";",
          "s = \"\"R\"d(a)\" \r\n"},
      Row{"RawPrefixesBehindLiteralsAreSuffixes", Remover::Cpp,
          "\"a\"R\"d(b)\" /* )d\"\nu8\"\"u8R\"d(*/ x\nc = 'x'LR\"d(y)\" // )d\"",
          "\"a\"R\"d(b)\" \r\n x\r\nc = 'x'LR\"d(y)\" \r\n"},
      Row{"RawPrefixBehindABlockCommentOrABlankStartsOne", Remover::Cpp,
          "a = /**/R\"d(//)d\"; b = \"\" R\"d(//)d\"; // c",
          "a =  R\"d(//)d\"; b = \"\" R\"d(//)d\"; \r\n"},
      // A comment starts at its first '/', whichever line holds it: the
      // splice keeps the lines joined, and a '/' of its own goes behind it.
      Row{"SlashSplicedIntoLineComment", Remover::Cpp, "return a /\\\n/ c\n+ b;",
          "return a \\\r\n\r\n+ b;\r\n"},
      Row{"SlashSplicedIntoLineCommentWithCrLf", Remover::Cpp, "return a /\\\r\n/ c\r\n+ b;\r\n",
          "return a \\\r\n\r\n+ b;\r\n"},
      Row{"SplicedSlashOfItsOwnWithCrLf", Remover::Cpp, "a /\\\r\n2;\r\n", "a \\\r\n/2;\r\n"},
      Row{"SlashSplicedIntoBlock", Remover::Cpp, "x /\\\n* c */ y", "x \\\r\n  y\r\n"},
      Row{"SlashSplicedIntoBlockOverLines", Remover::Cpp, "x /\\\n* c\n */ y",
          "x \\\r\n\r\n y\r\n"},
      Row{"SlashSplicedByAChain", Remover::Cpp, "a /\\\n\\\n/ c\nb", "a \\\r\n\\\r\n\r\nb\r\n"},
      Row{"SplicedSlashOfItsOwn", Remover::Cpp, "a /\\\n2;", "a \\\r\n/2;\r\n"},
      Row{"SplicedSlashOfItsOwnAfterAChain", Remover::Cpp, "a /\\\n\\\n= 2;",
          "a \\\r\n\\\r\n/= 2;\r\n"},
      // One byte and two blanks are no splice the '/' could pass.
      Row{"SplicedSlashBeforeAByteAndBlanks", Remover::Cpp, "a /\\\nb  \nc;",
          "a \\\r\n/b  \r\nc;\r\n"},
      Row{"BackslashBlanksSpliceAComment", Remover::Cpp, "int a; // C:\\temp\\\t\nint b;",
          "int a; \r\n\r\n"},
      Row{"BackslashBlanksSpliceTheSlash", Remover::Cpp, "a /\\ \n/ c\nb", "a \\ \r\n\r\nb\r\n"},
      Row{"CloserSplit", Remover::Cpp, "/* a *\\\n/ b", "\r\n b\r\n"},
      // A splice inside a block comment joins the lines around it, as in a
      // macro's definition; the comment stands for one space.
      Row{"SpliceInsideABlockKeepsTheLinesJoined", Remover::Cpp,
          "#define A 1 /* x \\\n y \\ \r\n */ + 2\n#define B -/*\\\n*/-1",
          "#define A 1  \\\r\n\\\r\n + 2\r\n#define B - \\\r\n-1\r\n"},
      // Nor does a comment over lines end a directive: a splice carries it on.
      Row{"DirectiveGoesOnThroughABlockOverLines", Remover::Cpp,
          "#define A 1 /* x\n y\n */ + 2\nint b; /* c\n d */ e",
          "#define A 1  \\\r\n\\\r\n + 2\r\nint b; \r\n e\r\n"},
      Row{"DirectiveOfADigraph", Remover::Cpp, "  %:define A /* x\n */ 1",
          "  %:define A  \\\r\n 1\r\n"},
      Row{"DirectiveGoesOnFromASplice", Remover::Cpp, "#define A \\\n 1 /* x\n */ + 2",
          "#define A \\\r\n 1  \\\r\n + 2\r\n"},
      Row{"HashAfterASpliceStartsNoDirective", Remover::Cpp, "a = \\\n # b /* c\n */ d",
          "a = \\\r\n # b \r\n d\r\n"},
      Row{"DigitSeparators", Remover::Cpp, "n = 1'000'000; m = 0x1'ffu; // c",
          "n = 1'000'000; m = 0x1'ffu; \r\n"},
      Row{"SeparatorAfterNumbersDot", Remover::Cpp, "x = 7.'a// c'", "x = 7.'a\r\n"},
      Row{"SeparatorAfterExponentSign", Remover::Cpp, "x = 1e+'f// c'\ny = 1.e-'0// d'",
          "x = 1e+'f\r\ny = 1.e-'0\r\n"},
      Row{"QuoteAfterNumberOpensLiteral", Remover::Cpp, "n = 1' // c", "n = 1' // c\r\n"},
      Row{"CharLiteralAfterIdentifier", Remover::Cpp, "x = a'/'; // c", "x = a'/'; \r\n"},
      Row{"QuotesOfTheOtherKind", Remover::Cpp, "c = '\"'; s = \"'\"; // x",
          "c = '\"'; s = \"'\"; \r\n"},
      Row{"EscapedQuote", Remover::Cpp, "s = \"a\\\"//b\"; c = '\\''; // d",
          "s = \"a\\\"//b\"; c = '\\''; \r\n"},
      Row{"UnclosedQuoteEndsWithItsLine", Remover::Cpp, "s = \"abc // d\nt = 1; // e",
          "s = \"abc // d\r\nt = 1; \r\n"},
      Row{"ApostropheInDirective", Remover::Cpp, "#error don't // x", "#error don't // x\r\n"},
      Row{"SplicedString", Remover::Cpp, "s = \"a\\\n//b\"; // c", "s = \"a\\\r\n//b\"; \r\n"},
      Row{"EscapedBackslashBeforeSplice", Remover::Cpp, "s = \"a\\\\\n\"//\"; // c",
          "s = \"a\\\\\r\n\"//\"; \r\n"},
      Row{"HeaderNameHoldsNoComment", Remover::Cpp, "#include <sys//types.h> // c",
          "#include <sys//types.h> \r\n"},
      Row{"HasIncludeNameHoldsNoComment", Remover::Cpp, "#if __has_include( <a/*b> ) /* c */",
          "#if __has_include( <a/*b> )  \r\n"},
      Row{"LessThanInCodeIsNoHeaderName", Remover::Cpp, "#if A <B//c>", "#if A <B\r\n"},
      Row{"TrigraphsStay", Remover::Cpp, "s = \"?\?/\" // x\"", "s = \"?\?/\" \r\n"},
      Row{"CrInsideRawDelimiters", Remover::Cpp, "R\"a\r(/*)a\r\"\r\n//x", "R\"a(/*)a\"\r\n\r\n"},
      Row{"LoneCrIsDropped", Remover::Cpp, "a\rb /\r/ c\r\n\"/\r/\"", "ab \r\n\"//\"\r\n"},
      Row{"NulInStringIsKept", Remover::Cpp, "\"a\0b\" // c\n\0x\n/*\n\0*/ y"s,
          "\"a\0b\" \r\n\0x\r\n\r\n y\r\n"s},
      Row{"NonAsciiIdentifier", Remover::Cpp,
          "int gr\xc3\xb6\xc3\x9f"
          "e = 1; // c",
          "int gr\xc3\xb6\xc3\x9f"
          "e = 1; \r\n"},
      Row{"OpenerInStringOpensNothing", Remover::Cpp, "s = \"/*\";\nt = 1;",
          "s = \"/*\";\r\nt = 1;\r\n"},
      // The compiler reads every byte of a raw string, so no space goes in.
      Row{"RawStringOverLinesTakesNoSpace", Remover::Cpp, "s = R\"(a\nb)\";",
          "s = R\"(a\r\nb)\";\r\n"},
      Row{"NulInRawStringIsAByte", Remover::Cpp, "s = R\"raw(\0)raw\"; // c"s,
          "s = R\"raw(\0)raw\"; \r\n"s}};
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cpp, LiteralFilterRows, ::testing::ValuesIn(cppRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Text made of the bytes that steer the scans, so that quotes, markers,
// splices, raw strings and NULs meet in every order.
std::string randomSource(std::mt19937& random, size_t size) {
  static const std::string kBytes = "ab /*/\"\"''\\\\\n\n\r;R(u8)1x\0 \t*"s;
  std::string text;
  for (size_t i = 0; i < size; ++i) text.push_back(kBytes[random() % kBytes.size()]);
  return text;
}

TEST(LiteralFilters, BulkAndPerLineAgreeOnRandomText) {
  std::mt19937 random(20261216);
  for (Remover remover : {Remover::A51, Remover::Delphi, Remover::Cpp}) {
    for (int round = 0; round < 400; ++round) {
      const std::string source = randomSource(random, random() % 300);
      auto a = makeLiteralFilter(remover);
      auto b = makeLiteralFilter(remover);
      const std::string byLine = perLine(*a, source);
      ASSERT_EQ(escaped(filterMixed(*b, source, random)), escaped(byLine)) << escaped(source);
      // No byte that is not in the input, except the block comment's space.
      for (char c : byLine)
        ASSERT_TRUE(c == '\r' || c == '\n' || c == ' ' || source.find(c) != std::string::npos);
    }
  }
}

// Usual lines, and the bytes that send a line to the byte-event scan, with
// lines long enough to cross block boundaries.
std::string randomCode(std::mt19937& random, size_t lines) {
  static const char* const kPieces[] = {
      "x = y;", " ",   "// c",  "/* d */",
      "/*",     "*/",  "\"s\"", "'c'",
      "\\",     "\r",  "a / b", "1'0",
      "R\"(",   ")\"", "\t",    "abcdefghijklmnopqrstuvwxyz0123456789",
      ";",      "*"};
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    for (int k = random() % 8; k > 0; --k) text += kPieces[random() % std::size(kPieces)];
    text += random() % 2 ? "\r\n" : "\n";
  }
  return text;
}

TEST(LiteralFilters, OneStepLinesAgreeWithTheByteEventScan) {
  std::mt19937 random(4242);
  for (Remover remover : {Remover::A51, Remover::Delphi, Remover::Cpp}) {
    for (int round = 0; round < 300; ++round) {
      const std::string source = randomCode(random, 1 + random() % 40);
      for (const bool noting : {false, true}) {
        ASSERT_EQ(readInBulk(remover, true, noting, source),
                  readInBulk(remover, false, noting, source))
            << escaped(source);
      }
    }
  }
}

// Texts of several KiB, so that lines cross the blocks and the runs of blocks
// the index finds at once, through the bulk path on every vector target.
TEST(LiteralFilters, OneStepLinesAgreeWithTheByteEventScanOnEveryTarget) {
  testing::forEachBulkTarget([] {
    std::mt19937 random(4243);
    for (Remover remover : {Remover::A51, Remover::Delphi, Remover::Cpp}) {
      for (int round = 0; round < 20; ++round) {
        std::string source;
        // Mostly usual lines, so that the one-step path runs long.
        while (source.size() < 3000 + random() % 3000) {
          source += random() % 4 ? "  x = y; 'a' \"b\" // c ; d"s.substr(0, random() % 28) + "\r\n"
                                 : randomCode(random, 1);
        }
        if (random() % 2) source.pop_back();  // a last line without LF
        for (const bool noting : {false, true}) {
          ASSERT_EQ(readInBulk(remover, true, noting, source),
                    readInBulk(remover, false, noting, source))
              << escaped(source);
        }
      }
    }
  });
}

// Long stretches without quotes, where the A51 reading leaves the lines to the
// marker scan, between lines with quotes, which it reads itself: the
// stretches hold every other byte that matters (CRs alone and before LFs,
// NULs, markers, backslashes), and end at every kind of line; in the shape it
// writes and in the default one, with and without causes noted.
TEST(LiteralFilters, StretchesWithoutQuotesAgreeWithTheByteEventScanOnEveryTarget) {
  testing::forEachBulkTarget([] {
    std::mt19937 random(4244);
    const auto withoutQuotes = [&](size_t bytes) {
      std::string text;
      while (text.size() < bytes) {
        std::string lines = randomCode(random, 1);
        std::erase_if(lines, [](char c) { return c == '\'' || c == '"'; });
        if (random() % 16 == 0) lines.insert(random() % lines.size(), 1, '\0');
        text += lines;
      }
      return text;
    };
    for (int round = 0; round < 12; ++round) {
      std::string source;
      for (int piece = random() % 4; piece >= 0; --piece) {
        source += withoutQuotes(random() % 3 ? 4096 + random() % 6000 : random() % 200);
        for (int quoted = random() % 3; quoted > 0; --quoted) source += randomCode(random, 1);
        source += "DB 'a;b' ; c\r\n"s.substr(0, 2 + random() % 14);
      }
      if (random() % 2) source += withoutQuotes(100);
      if (random() % 2) source.pop_back();  // a last line without LF
      for (const LineShape shape : {kQuoteAwareShape, kDefaultShape}) {
        for (const bool noting : {false, true}) {
          ASSERT_EQ(readInBulk(Remover::A51, true, noting, source, shape),
                    readInBulk(Remover::A51, false, noting, source, shape))
              << (shape.blankAppended ? "default shape" : "quote-aware shape")
              << (noting ? ", noting: " : ": ") << escaped(source);
        }
      }
    }
  });
}

// Every window position of the bytes the A51 scan's marks look at, a CR
// right before an LF among them, up to and over the 64 bytes and the input's
// end, on every target.
TEST(A51QuickLines, MarksAgreeWithTheirPlainRule) {
  testing::forEachBulkTarget([] {
    std::mt19937 random(1612);
    std::vector<std::string> texts = {"a;'b\"c\r\nd\re\0f\r\r\n;\n''\"\"\r"s};
    for (int round = 0; round < 20; ++round) texts.push_back(randomSource(random, 150));
    for (const std::string& text : texts) {
      testing::forEachWindow(text, [](const char* from, const char* end) {
        ASSERT_EQ(testing::marksText(a51::marksAt(from, end)),
                  testing::marksText(a51::marksScalar(from, end)))
            << escaped(std::string(from, end));
      });
      if (HasFatalFailure()) return;
    }
  });
}

// Each piece at every offset from a block's start, so that its quotes,
// escapes, markers and CR LF meet the block boundary at each of their bytes.
TEST(LiteralFilters, OneStepLinesAgreeWithTheByteEventScanAtEveryBlockOffset) {
  // The last two escape a NUL and a lone CR, which only the byte-event
  // reading takes. The header names run longer than a block, so that their
  // '#' lies a block or more before their marker. Markers in literals that
  // the block scan notes come last, then lines it leaves to the byte events
  // after it noted one.
  static const std::string_view kPieces[] = {
      "s = \"a\\\"b\" /* c */ t; // d\r\n"sv,
      "#include <d/a//b.h> // c\n"sv,
      "  #  include <abcdefghijklmnopqrstuvwxyz0123456789"
      "abcdefghijklmnopqrstuvwxyz//b.h> // c\n"sv,
      "#if __has_include(<abcdefghijklmnopqrstuvwxyz01234"
      "56789abcdefghijklmnopqrstuvwxyz/*b.h>) /* c */\n"sv,
      "#define abcdefghijklmnopqrstuvwxyz0123456789abcdefg"
      "hijklmnopqrstuvwxyz <b//c> /* d */ e\n"sv,
      "c = '\\'' + 'x'; /* e\n f */ g\n"sv,
      "p('//') ; q \"'\" ; r // s\r\n"sv,
      "x = \"\\\\\" y /*/ z */ w\n"sv,
      "s = \"a\\\"//\" + t; '\\'' /* u */\n"sv,
      "a /* b */ \"c\" /**/ d/* e */\"\" // f\n"sv,
      "/*\n a\n\n b */ c /* d\n\r\n*/\n"sv,
      "/*\n\n\n\n\n\n\n\n\n*/ x\n"sv,
      "s = \"a\\\0b\"; // c\n"sv,
      "t = \"a\\\rb\"; // c\n"sv,
      "puts(\"see http://example.org/x\"); // ok\n"sv,
      "s = \"x//y\"; /* open\n close */ t = \"/*\";\n"sv,
      "u = \"*/ xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx // y\"; // v\n"sv,
      "#include \"a//b.h\" // c\n"sv,
      "#include <a\"//\"b.h> // c\n"sv,
      "s = \"//\" '/*' \"*/ //\"; a/**/b\n"sv,
      "#define A \"a//b\" /* c */\n"sv};
  for (Remover remover : {Remover::A51, Remover::Delphi, Remover::Cpp}) {
    for (const std::string_view piece : kPieces) {
      for (size_t offset = 0; offset < 70; ++offset) {
        const std::string source =
            std::string(offset, 'x') + "\n" + std::string(piece) + std::string(piece) + "y\n";
        for (const bool noting : {false, true}) {
          ASSERT_EQ(readInBulk(remover, true, noting, source),
                    readInBulk(remover, false, noting, source))
              << escaped(source);
        }
      }
    }
  }
}

// A C/C++ reading for a report, through the bulk path of a fresh filter with
// the block scan or byte event by byte event: each line's output, and the
// causes noted, as one text.
struct ReportReading {
  std::vector<std::string> lines;
  std::string causes;
};

ReportReading readForReport(bool quickLines, bool idleSpacesOut, std::string_view source) {
  auto filter = makeLiteralFilter(Remover::Cpp, quickLines);
  filter->noteCauses(true);
  filter->leaveOutIdleSpaces(idleSpacesOut);
  ReportReading reading;
  const std::string output = inBulk(*filter, source);
  for (size_t at = 0; at < output.size();) {
    const size_t end = output.find("\r\n", at);
    reading.lines.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  for (const Cause& cause : filter->takeCauses())
    reading.causes += std::to_string(cause.line) + ":" + std::to_string(cause.column) + ": " +
                      std::string(cause.text) + "\n";
  return reading;
}

// A report leaves out the space put for a removed block comment where it is
// idle: each line stays what it is once blanks are collapsed, the causes stay
// the same, and the block scan and the byte events leave out the same spaces.
TEST(LiteralFilters, IdleSpacesLeftOutChangeNoLineOnceBlanksAreCollapsed) {
  static const std::string_view kPieces[] = {"a /* b */ c\n"sv,
                                             "a/* b */ c\n"sv,
                                             "a /* b */c\n"sv,
                                             "a/* b */c\n"sv,
                                             "/* a */b /* c */\n"sv,
                                             "\ta/* b */\r\n"sv,
                                             "a\v/* b */\t/* c */d/* e */\f\n"sv,
                                             "a/* b *//* c */d\n"sv,
                                             "a /* b\n c */d /* e */ f\n"sv,
                                             "a/* b\n c */d\n"sv,
                                             "x = \"/*\" /* y */z; // w\n"sv,
                                             "a/* b */\\\nc\n"sv,
                                             "a/* b */\0c /* d */ e\n"sv,
                                             "a/* b */\rc\n"sv};
  bool anyLeftOut = false;
  for (const std::string_view piece : kPieces) {
    for (size_t offset = 0; offset < 70; ++offset) {
      const std::string source =
          std::string(offset, 'x') + "\n" + std::string(piece) + std::string(piece) + "y\n";
      const ReportReading idleOut = readForReport(true, true, source);
      const ReportReading byEvents = readForReport(false, true, source);
      const ReportReading spaced = readForReport(true, false, source);
      ASSERT_EQ(idleOut.lines, byEvents.lines) << escaped(source);
      ASSERT_EQ(idleOut.causes, byEvents.causes) << escaped(source);
      ASSERT_EQ(idleOut.causes, spaced.causes) << escaped(source);
      ASSERT_EQ(idleOut.lines.size(), spaced.lines.size()) << escaped(source);
      for (size_t i = 0; i < spaced.lines.size(); ++i) {
        EXPECT_TRUE(sameOnceBlanksCollapsed(idleOut.lines[i], spaced.lines[i]))
            << escaped(source) << " line " << i << ": " << escaped(idleOut.lines[i]) << " against "
            << escaped(spaced.lines[i]);
        anyLeftOut = anyLeftOut || idleOut.lines[i] != spaced.lines[i];
      }
    }
  }
  EXPECT_TRUE(anyLeftOut);
}

// With trigraphs replaced, "?\?/" is a backslash outside raw strings: it
// splices, escapes, and splits a marker as one does; without, it is itself.
struct TrigraphRow {
  const char* name;
  std::string source;
  std::string replaced;  // with trigraphs
  std::string gnu;       // without
};

std::ostream& operator<<(std::ostream& os, const TrigraphRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class CppTrigraphRows : public ::testing::TestWithParam<TrigraphRow> {};

TEST_P(CppTrigraphRows, ReplacedOnlyWhenAsked) {
  const TrigraphRow& row = GetParam();
  for (const bool quick : {true, false}) {
    auto filter = makeLiteralFilter(Remover::Cpp, quick, false, false, /*trigraphs=*/true);
    EXPECT_EQ(escaped(perLine(*filter, row.source)), escaped(row.replaced)) << quick;
    filter = makeLiteralFilter(Remover::Cpp, quick, false, false, /*trigraphs=*/true);
    EXPECT_EQ(escaped(inBulk(*filter, row.source)), escaped(row.replaced)) << quick;
    filter = makeLiteralFilter(Remover::Cpp, quick);
    EXPECT_EQ(escaped(inBulk(*filter, row.source)), escaped(row.gnu)) << quick;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CppTrigraphRows,
    ::testing::Values(TrigraphRow{"SplicesALineComment", "int a; // x ?\?/\nint b;\nint c;",
                                  "int a; \r\n\r\nint c;\r\n", "int a; \r\nint b;\r\nint c;\r\n"},
                      TrigraphRow{"EscapesAQuote", "s = \"a?\?/\"//b\"; // c",
                                  "s = \"a?\?/\"//b\"; \r\n", "s = \"a?\?/\"\r\n"},
                      TrigraphRow{"EscapedTrigraphSplices", "s = \"\\?\?/\n//\"; // c",
                                  "s = \"\\?\?/\r\n//\"; \r\n", "s = \"\\?\?/\r\n\r\n"},
                      // The '/' of the trigraph is no comment's first byte.
                      TrigraphRow{"OpensNoComment", "s ?\?/* x */;\nt ?\?//c",
                                  "s ?\?/* x */;\r\nt ?\?//c\r\n", "s ?\? ;\r\nt ?\?\r\n"},
                      TrigraphRow{"SplitsACloser", "/* a *?\?/\n/ b", "\r\n b\r\n", "\r\n\r\n"},
                      TrigraphRow{"SplicesASlashThroughBlanks", "a /\\\n?\?/ \n/ c\nb",
                                  "a \\\r\n?\?/ \r\n\r\nb\r\n", "a \\\r\n/?\?/ \r\n/ c\r\nb\r\n"},
                      // Where trigraphs are replaced, the '/' of one is gone
                      // before the splice joins the next line on.
                      TrigraphRow{"ItsSlashBeforeASpliceFormsNoMarker", "x ?\?/\\\n/ c",
                                  "x ?\?/\\\r\n/ c\r\n", "x ?\?\\\r\n\r\n"},
                      TrigraphRow{"NoneInARawString", "s = R\"(?\?/)\"; // c",
                                  "s = R\"(?\?/)\"; \r\n", "s = R\"(?\?/)\"; \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColumnRow {
  const char* name;
  std::string source;
  std::string target;
};

std::ostream& operator<<(std::ostream& os, const ColumnRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class CppColumnRows : public ::testing::TestWithParam<ColumnRow> {};

TEST_P(CppColumnRows, KeepColumnsLeavesABlankPerRemovedByte) {
  const ColumnRow& row = GetParam();
  auto filter = makeLiteralFilter(Remover::Cpp, /*quickLines=*/true, /*keepColumns=*/true);
  EXPECT_EQ(escaped(perLine(*filter, row.source)), escaped(row.target)) << "per line";
  filter = makeLiteralFilter(Remover::Cpp, /*quickLines=*/true, /*keepColumns=*/true);
  EXPECT_EQ(escaped(inBulk(*filter, row.source)), escaped(row.target)) << "in bulk";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CppColumnRows,
    ::testing::Values(ColumnRow{"BetweenTwoTokens", "int/**/x;", "int    x;\r\n"},
                      ColumnRow{"WithinALine", "a /* b */ c", "a         c\r\n"},
                      ColumnRow{"TabsStayTabs", "a\t/*\t*/b", "a\t  \t  b\r\n"},
                      ColumnRow{"LastLineOfALongComment", "x /* a\nb */ y", "x \r\n     y\r\n"},
                      ColumnRow{"CrsLeaveNoBlank", "a/*\r*/b\r\n", "a    b\r\n"},
                      ColumnRow{"LineCommentIsCut", "a // b", "a \r\n"},
                      ColumnRow{"CloserSplitBySplice", "/* a *\\\n/ b", "\r\n  b\r\n"},
                      ColumnRow{"SpliceInsideABlock", "#define A /* x \\\n */ 1",
                                "#define A      \\\r\n    1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte a line keeps stands in its source column, and the line reads as
// without the option once blank runs are one space.
TEST(LiteralFilters, KeepColumnsKeepsEveryByteInItsColumn) {
  std::mt19937 random(1605);
  for (int round = 0; round < 400; ++round) {
    const std::string source = randomSource(random, random() % 300);
    auto keep = makeLiteralFilter(Remover::Cpp, /*quickLines=*/true, /*keepColumns=*/true);
    auto plain = makeLiteralFilter(Remover::Cpp);
    std::string kept, removed;
    for (const std::string& line : extendedLinesOf(source)) {
      keep->filterLine(line, kept);
      plain->filterLine(line, removed);
      // A '/' that ended the line before with a splice comes first, behind it.
      const size_t moved = !kept.empty() && kept[0] == '/' && line[0] != '/';
      ASSERT_LE(kept.size(), line.size() + moved) << escaped(source);
      for (size_t j = moved; j < kept.size(); ++j) {
        const char c = line[j - moved];
        ASSERT_TRUE(kept[j] == c || kept[j] == ' ' || (kept[j] == '\t' && c == '\t'))
            << escaped(line) << " column " << j + 1;
      }
      // A '/' that goes behind the splice ending its line leaves a blank.
      const size_t splice = line.find_last_not_of(" \t\v\f");
      if (splice != std::string::npos && splice > 0 && line[splice] == '\\' &&
          line[splice - 1] == '/' && splice - 1 < kept.size() && kept[splice - 1] == ' ')
        kept.erase(splice - 1, 1);
      ASSERT_TRUE(sameOnceBlanksCollapsed(kept, removed))
          << escaped(kept) << " vs " << escaped(removed);
    }
    ASSERT_EQ(
        escaped(
            filterMixed(*makeLiteralFilter(Remover::Cpp, /*quickLines=*/true, /*keepColumns=*/true),
                        source, random)),
        escaped(perLine(*makeLiteralFilter(Remover::Cpp, /*quickLines=*/true, /*keepColumns=*/true),
                        source)))
        << escaped(source);
  }
}

TEST(LiteralFilters, ResetReturnsToTheStartState) {
  auto filter = makeLiteralFilter(Remover::Cpp);
  perLine(*filter, "s = R\"(\n/* \"\n");
  filter->reset();
  EXPECT_EQ(perLine(*filter, "a // b"), "a \r\n");
}

// Every vector target against the plain rule, over texts that span several
// vectors of the widest target.
TEST(ByteSearch, FindAnyAgreesWithItsScalarRule) {
  testing::forEachBulkTarget([] {
    std::mt19937 random(7);
    for (int round = 0; round < 1000; ++round) {
      const std::string text = randomSource(random, random() % 300);
      for (size_t from = 0; from <= text.size(); from += 1 + random() % 7) {
        const char* p = text.data() + from;
        const char* end = text.data() + text.size();
        ASSERT_EQ((search::findAny<'\n', '/', '"'>(p, end)),
                  (search::findAnyScalar<'\n', '/', '"'>(p, end)))
            << escaped(text) << " from " << from;
        ASSERT_EQ((search::findAny<'\0', '*'>(p, end)), (search::findAnyScalar<'\0', '*'>(p, end)))
            << escaped(text) << " from " << from;
      }
    }
  });
}

// Needles of one byte, of the size the filters ask for and longer than a
// vector, planted often enough that candidates, matches and near misses fall
// on every position of a vector and across its end. A needle planted behind
// its own first byte, where its last two bytes are equal, starts a byte
// behind a candidate that failed.
TEST(ByteSearch, FindStringAgreesWithItsScalarRule) {
  static const std::string_view kNeedles[] = {
      "a"sv,
      "asm"sv,
      "abb"sv,
      "?\?/"sv,
      "__endasm"sv,
      "a needle longer than the widest vector of any target, which is sixty-four bytes"sv};
  testing::forEachBulkTarget([] {
    std::mt19937 random(13);
    for (const std::string_view needle : kNeedles) {
      for (int round = 0; round < 300; ++round) {
        std::string text = randomSource(random, random() % 400);
        for (size_t at = random() % 50; at < text.size(); at += 1 + random() % 60) {
          const std::string piece =
              random() % 3 ? std::string(needle.substr(0, 1 + random() % needle.size()))
                           : needle[0] + std::string(needle);
          text.replace(at, std::min(piece.size(), text.size() - at), piece);
        }
        const char* end = text.data() + text.size();
        for (size_t from = 0; from <= text.size(); from += 1 + random() % 9) {
          const char* p = text.data() + from;
          ASSERT_EQ(search::findString(p, end, needle), search::findStringScalar(p, end, needle))
              << escaped(text) << " from " << from << " needle " << escaped(std::string(needle));
        }
      }
    }
  });
}

// The filters' class sets, and sets as small and larger than any of them:
// the common counts are unrolled, the others take the general loop.
TEST(ByteSearch, ClassMasksAgreeWithTheirScalarRule) {
  static const std::string_view kClassSets[] = {"\n"sv, "\n\r\0;'\""sv, "\n\r\0/\"'\\)*"sv,
                                                "\n\r\0/'{(*$%})"sv, "\n\r\0/'{(*$%})\"\\;"sv};
  testing::forEachBulkTarget([] {
    std::mt19937 random(5);
    for (const std::string_view classes : kClassSets) {
      for (int round = 0; round < 200; ++round) {
        const size_t blocks = 1 + random() % 5;
        std::string text = randomSource(random, 64 * blocks);
        for (char& byte : text)
          if (random() % 3 == 0) byte = classes[random() % classes.size()];
        std::vector<uint64_t> vector(blocks * classes.size());
        std::vector<uint64_t> plain(vector.size());
        search::classMasksOfBlocks(text.data(), blocks, classes.data(), classes.size(),
                                   vector.data());
        search::classMasksOfBlocksScalar(text.data(), blocks, classes.data(), classes.size(),
                                         plain.data());
        ASSERT_EQ(vector, plain) << escaped(text) << " classes " << escaped(std::string(classes));
      }
    }
  });
}

TEST(ByteSearch, BlockIndexAgreesWithTheScalarRule) {
  testing::forEachBulkTarget([] {
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
      const std::string text = randomSource(random, random() % 400);
      const char* end = text.data() + text.size();
      search::BlockIndex<'\n', '/', '"', '\0', '*'> index(text.data(), end);
      // Forward in steps, as the filters go, and now and then back.
      for (size_t from = 0; from <= text.size(); from += random() % 40) {
        const char* p = text.data() + from;
        ASSERT_EQ((index.find<'\n', '"'>(p)), (search::findAnyScalar<'\n', '"'>(p, end)));
        ASSERT_EQ((index.find<'\0', '*', '/'>(p)), (search::findAnyScalar<'\0', '*', '/'>(p, end)));
        if (from > 70 && random() % 4 == 0) from -= 70;
      }
    }
    // Texts longer than a run of blocks: the 64 bytes from any position.
    for (int round = 0; round < 20; ++round) {
      const std::string text = randomSource(random, random() % 5000);
      const char* end = text.data() + text.size();
      search::BlockIndex<'\n', '/', '"', '\0', '*'> index(text.data(), end);
      bool wentBack = false;
      for (size_t from = 0; from < text.size(); from += 1 + random() % 50) {
        const char* p = text.data() + from;
        uint64_t plain = 0;
        for (size_t i = 0; i < 64 && p + i < end; ++i)
          if (p[i] == '/' || p[i] == '*') plain |= uint64_t{1} << i;
        const auto window = index.windowAt(p);
        ASSERT_EQ((window.bits<'/', '*'>()), plain) << escaped(text) << " from " << from;
        ASSERT_EQ(window.beyond<'/'>(), end - p > 64 && p[64] == '/') << " from " << from;
        if (!wentBack && from > 2100) {  // back into the run before
          from -= 2100;
          wentBack = true;
        }
      }
    }
  });
}

struct Collapsed {
  const char* a;
  const char* b;
  bool same;
};

class BlankCollapse : public ::testing::TestWithParam<Collapsed> {};

TEST_P(BlankCollapse, ComparesTextOnceBlankRunsAreOneSpace) {
  EXPECT_EQ(sameOnceBlanksCollapsed(GetParam().a, GetParam().b), GetParam().same)
      << escaped(GetParam().a) << " vs " << escaped(GetParam().b);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BlankCollapse,
    ::testing::Values(Collapsed{"a b ", " a\t \tb", true}, Collapsed{"", "  ", true},
                      Collapsed{"intx;", "int x;", false}, Collapsed{"a", "a b", false},
                      Collapsed{"ab ", "a b", false}, Collapsed{"a  \v b", "a b\f", true},
                      Collapsed{"a b", "a b \t", true}, Collapsed{"a b", "a b  c", false},
                      Collapsed{"a bx", "a by", false}, Collapsed{"a b", "a  b", true},
                      Collapsed{"ab", "a b", false}, Collapsed{"\tab", "ab", true}));

// The comparison stops early where it can; it must say what collapsing both
// texts and comparing them says, wherever they part.
TEST(BlankCollapseRandom, AgreesWithCollapsingBothTexts) {
  static const std::string kBytes = "  \t\v\f\r\nxy";
  const auto collapsed = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      const bool blank = isBlank(c) || c == '\r' || c == '\n';
      if (!blank) {
        out.push_back(c);
      } else if (!out.empty() && out.back() != ' ') {
        out.push_back(' ');
      }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  std::mt19937 random(1219);
  for (int round = 0; round < 20000; ++round) {
    std::string a, b;
    for (size_t k = random() % 12; k > 0; --k) a.push_back(kBytes[random() % kBytes.size()]);
    b = a.substr(0, random() % (a.size() + 1));
    for (size_t k = random() % 6; k > 0; --k) b.push_back(kBytes[random() % kBytes.size()]);
    if (random() % 2) std::swap(a, b);
    ASSERT_EQ(sameOnceBlanksCollapsed(a, b), collapsed(a) == collapsed(b))
        << escaped(a) << " vs " << escaped(b);
  }
}

// The bulk comparison walks both outputs at once and passes over blank runs
// that collapse alike; it must find exactly the lines that the comparison of
// one line at a time finds, whatever the runs and wherever they stand.
TEST(LineComparer, BulkFindsTheLinesOneAtATimeFinds) {
  static const std::string kBytes = "  \t\v\fxy";
  std::mt19937 random(1218);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t n = random() % 12; n > 0; --n) {
      std::string a, b;
      for (size_t k = random() % 10; k > 0; --k) a.push_back(kBytes[random() % kBytes.size()]);
      // Mostly the same text with its blank runs changed, now and then another.
      for (char c : a) {
        if (random() % 6 == 0) continue;
        b.push_back(isBlank(c) && random() % 3 == 0 ? kBytes[random() % 5] : c);
        if (random() % 7 == 0) b.push_back(kBytes[random() % kBytes.size()]);
      }
      lines.emplace_back(a, b);
    }
    std::string reported[2];
    std::string textual, literal;
    LineComparer oneByOne([&](const Warning& w) { reported[0] += std::to_string(w.line) + " "; },
                          "differs");
    LineComparer inBulk([&](const Warning& w) { reported[1] += std::to_string(w.line) + " "; },
                        "differs");
    for (const auto& [a, b] : lines) {
      oneByOne.compareLine(a, b, {});
      textual += a + "\r\n";
      literal += b + "\r\n";
    }
    inBulk.compareLines(textual, literal, {});
    ASSERT_EQ(reported[1], reported[0]) << escaped(textual) << " vs " << escaped(literal);
  }
}

// One run of warnings of every kind, each text whole and its own: a text
// owned by a cause that is gone by then, a literal's text, a cause standing
// alone, a line that follows from an earlier one, and an unexplained line
// after a reset, which forgets the earlier cause.
TEST(LineComparer, EachWarningNamesItsOwnCauseWhole) {
  std::vector<std::string> reported;
  LineComparer comparer(
      [&](const Warning& w) {
        reported.push_back(std::to_string(w.line) + ":" + std::to_string(w.column) + " " + w.text);
      },
      "unexplained");
  {
    std::vector<Cause> causes;
    causes.push_back(
        {0, 2, std::string("an owned text, longer than a short string's room"), false});
    causes.push_back({2, 3, "alone", true});
    causes.push_back({3, 1, CauseText::fixed("short"), false});
    comparer.compareLines("a\r\nx\r\nz\r\np\r\nsame\r\n", "a b\r\ny\r\nz\r\nq\r\nsame\r\n", causes);
  }
  comparer.compareLines("k\r\n", "l\r\n", {});
  comparer.reset();
  comparer.compareLine("m", "n", {});
  EXPECT_EQ(
      reported,
      (std::vector<std::string>{
          "1:2 an owned text, longer than a short string's room",
          "2:1 follows from line 1, column 2: an owned text, longer than a short string's room",
          "3:3 alone", "4:1 short", "6:1 follows from line 4, column 1: short",
          "1:1 unexplained"}));
}

// A cause noted in one call is what a line that differs in a later call
// follows from, though the causes of the first call are gone by then.
TEST(LineComparer, LaterCallsNameTheCauseAnEarlierCallNoted) {
  std::vector<std::string> reported;
  LineComparer comparer(
      [&](const Warning& w) {
        reported.push_back(std::to_string(w.line) + ":" + std::to_string(w.column) + " " + w.text);
      },
      "differs");
  {
    const std::vector<Cause> causes = {{0, 3, "'/*' opens here", false}};
    comparer.compareLines("a\r\n", "a\r\n", causes);
  }
  comparer.compareLines("b\r\n", "c\r\n", {});
  comparer.compareLine("d", "e", {});
  EXPECT_EQ(reported,
            (std::vector<std::string>{"2:1 follows from line 1, column 3: '/*' opens here",
                                      "3:1 follows from line 1, column 3: '/*' opens here"}));
  comparer.reset();
  comparer.compareLine("d", "e", {});
  EXPECT_EQ(reported.back(), "1:1 differs");
}

// Warnings as a run would report them.
struct Reported {
  size_t line;
  size_t column;
  std::string text;
};

// Runs the reporting filter over `source` (lines mixed between the paths) and
// returns the warnings and, in `target`, what it wrote.
std::vector<Reported> warningsFor(Remover remover, std::string_view source, bool literals,
                                  std::mt19937& random, std::string* target = nullptr) {
  std::vector<Reported> warnings;
  Options options;
  options.literals = literals;
  options.onWarning = [&](const Warning& w) { warnings.push_back({w.line, w.column, w.text}); };
  auto filter = makeFilterFor(remover, options);
  const std::string written = filterMixed(*filter, source, random);
  if (target) *target = written;
  return warnings;
}

// The lines (from 1) whose default and literal-aware outputs differ in more
// than blanks, worked out line by line from the two filters' outputs, the
// A51 lines whose comment ends in a backslash, and the C/C++ lines where the
// per-line reading notes a cause that stands alone (a backslash or a raw
// string at the line's end, a NUL).
std::vector<size_t> differingLines(Remover remover, std::string_view source) {
  auto textual = makeLineFilter(remover);
  auto literal = makeLiteralFilter(remover);
  auto noting = makeLiteralFilter(remover, false);
  noting->noteCauses(true);
  std::vector<size_t> lines;
  std::string a, b, c;
  size_t number = 0;
  for (const std::string& line : extendedLinesOf(source)) {
    ++number;
    textual->filterLine(line, a);
    literal->filterLine(line, b);
    noting->filterLine(line, c);
    const std::vector<Cause> causes = noting->takeCauses();
    const bool alone =
        remover == Remover::Cpp &&
        std::any_of(causes.begin(), causes.end(), [](const Cause& x) { return x.standsAlone; });
    if (!sameOnceBlanksCollapsed(a, b) || alone ||
        (remover == Remover::A51 && testing::a51CommentSpeaksToPreprocessor(
                                        std::string_view(line).substr(0, line.size() - 1))))
      lines.push_back(number);
  }
  return lines;
}

TEST(Warnings, ReportExactlyTheLinesWhoseOutputsDiffer) {
  std::mt19937 random(1216);
  std::vector<std::pair<Remover, std::string>> sources;
  // Delphi compares what the compiler reads in both outputs; its own tests
  // cover that.
  for (const auto* rows : {&a51Rows(), &cppRows()})
    for (const Row& row : *rows) sources.emplace_back(row.remover, row.source);
  for (Remover remover : {Remover::A51, Remover::Cpp})
    for (int round = 0; round < 300; ++round)
      sources.emplace_back(remover, randomSource(random, random() % 200));
  for (const auto& [remover, source] : sources) {
    for (bool literals : {false, true}) {
      std::string target;
      std::vector<size_t> reported;
      for (const Reported& w : warningsFor(remover, source, literals, random, &target)) {
        reported.push_back(w.line);
        EXPECT_GE(w.column, 1u);
        EXPECT_FALSE(w.text.empty());
      }
      ASSERT_EQ(reported, differingLines(remover, source)) << escaped(source);
      // The target is what the options ask for.
      auto plain = literals ? std::unique_ptr<LineFilter>(makeLiteralFilter(remover))
                            : makeLineFilter(remover);
      ASSERT_EQ(escaped(target), escaped(perLine(*plain, source))) << escaped(source);
    }
  }
}

struct WarningRow {
  const char* name;
  Remover remover;
  std::string source;
  size_t line;
  size_t column;
  std::string text;
};

std::ostream& operator<<(std::ostream& os, const WarningRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class WarningRows : public ::testing::TestWithParam<WarningRow> {};

enum class Path { PerLine, Bulk, Mixed };

// Runs the reporting filter over `source` through one path and returns the
// warnings.
std::vector<Reported> warningsThrough(Path path, Remover remover, std::string_view source) {
  std::vector<Reported> warnings;
  Options options;
  options.onWarning = [&](const Warning& w) { warnings.push_back({w.line, w.column, w.text}); };
  auto filter = makeFilterFor(remover, options);
  std::mt19937 random(3);
  if (path == Path::PerLine) perLine(*filter, source);
  if (path == Path::Bulk) inBulk(*filter, source);
  if (path == Path::Mixed) filterMixed(*filter, source, random);
  return warnings;
}

TEST_P(WarningRows, NameTheMarkerThatMadeTheDifference) {
  const WarningRow& row = GetParam();
  // With a last LF every line can take the bulk path too; a CR before it is
  // no part of the line and moves no column.
  for (const std::string& source : {row.source, row.source + "\n", row.source + "\r\n"}) {
    for (Path path : {Path::PerLine, Path::Bulk, Path::Mixed}) {
      const std::vector<Reported> warnings = warningsThrough(path, row.remover, source);
      const std::string where = escaped(source) + " through path " + std::to_string(int(path));
      ASSERT_EQ(warnings.size(), 1u) << where;
      EXPECT_EQ(warnings[0].line, row.line) << where;
      EXPECT_EQ(warnings[0].column, row.column) << where;
      EXPECT_EQ(warnings[0].text, row.text) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WarningRows,
    ::testing::Values(
        WarningRow{"A51", Remover::A51, "MOV A,B\nCJNE A,#';',NEXT", 2, 10,
                   "';' inside a quoted string cuts the line here"},
        WarningRow{"A51CommentEndsInABackslash", Remover::A51, "MOV A,#0 ; old \\\nMOV A,#1", 1, 10,
                   "comment ends in a backslash: an assembler that runs the C preprocessor also "
                   "treats the next line as comment"},
        WarningRow{"A51BackslashBeforeBlanks", Remover::A51, "NOP\nNOP ;x\\ \t", 2, 5,
                   "comment ends in a backslash: an assembler that runs the C preprocessor also "
                   "treats the next line as comment"},
        WarningRow{"A51CommentOpensACComment", Remover::A51, "MOV A,#1 ; see /* below\nMOV B,#2", 1,
                   16,
                   "'/*' inside a comment: an assembler that runs the C preprocessor also treats "
                   "the lines up to the next '*/' as comment"},
        WarningRow{"A51CommentClosesACComment", Remover::A51, "MOV B,#2\nNOP ; */", 2, 7,
                   "'*/' inside a comment: an assembler that runs the C preprocessor ends a C "
                   "comment here"},
        WarningRow{"A51CommentHoldsACLineComment", Remover::A51, "NOP ; see http://x", 1, 16,
                   "'//' inside a comment: an assembler that runs the C preprocessor reads a C "
                   "line comment here"},
        WarningRow{"A51CMarkerSplitByCrs", Remover::A51, "NOP ; /\r*", 1, 7,
                   "'/*' inside a comment: an assembler that runs the C preprocessor also treats "
                   "the lines up to the next '*/' as comment"},
        WarningRow{"A51DifferingLineNamesItsFirstCause", Remover::A51, "DB ';' ; x \\", 1, 5,
                   "';' inside a quoted string cuts the line here"},
        WarningRow{"Delphi", Remover::Delphi, "Write('http://x')", 1, 13,
                   "'//' inside a quoted string cuts the line here"},
        WarningRow{"StringLiteral", Remover::Cpp, "puts(\"http://x\");", 1, 12,
                   "'//' inside a string literal cuts the line here"},
        WarningRow{"BlockWithoutSpace", Remover::Cpp, "int/**/x;", 1, 4,
                   "block comment between two non-blank bytes removed without a space"},
        WarningRow{"SplicedComment", Remover::Cpp, "a // x \\\nb", 2, 1,
                   "follows from line 1, column 3: line comment ends in a backslash: a compiler "
                   "also treats the next line as comment"},
        WarningRow{"OpenerInString", Remover::Cpp, "s = \"/*\";", 1, 6,
                   "'/*' inside a string literal opens a block comment here"},
        WarningRow{"SpliceInsideABlock", Remover::Cpp, "#define A 1 /* x \\\n */ + 2", 1, 18,
                   "block comment ends its line in a backslash: the default remover drops the "
                   "splice, so the lines it joins come apart"},
        WarningRow{"CloserSplit", Remover::Cpp, "/* a *\\\n/ b", 2, 1,
                   "'*/' split by a backslash-newline ends a block comment here"},
        WarningRow{"BlockOverLinesInADirective", Remover::Cpp, "#define A 1 /* x\n */ + 2", 1, 13,
                   "block comment over lines inside a directive: the default remover ends the "
                   "directive here"},
        WarningRow{"LineEndInsideRawString", Remover::Cpp, "s = R\"(a\nb)\";", 1, 9,
                   "line ends inside a raw string literal: the space the default remover appends "
                   "goes into the string"},
        WarningRow{"NulInsideRawString", Remover::Cpp, "s = R\"raw(\0)raw\";"s, 1, 11,
                   "NUL byte inside a raw string literal: the default remover ends the line's "
                   "output here"},
        WarningRow{"NulStartingACommentLine", Remover::Cpp, "/*\n\0*/ x"s, 2, 1,
                   "NUL byte: the default remover ends the line's output here"},
        WarningRow{"BackslashAtLineEnd", Remover::Cpp, "#define A 1 \\\n  + 2", 1, 13,
                   "line ends in a backslash: the space the default remover appends comes between "
                   "the backslash and the line end (compilers warn)"},
        WarningRow{"HeaderName", Remover::Cpp, "#include <sys//types.h>", 1, 14,
                   "'//' inside a header name cuts the line here"},
        WarningRow{"SpliceAfterBlanks", Remover::Cpp, "int a; // C:\\temp\\\t\nint b;", 2, 1,
                   "follows from line 1, column 8: line comment ends in a backslash: a compiler "
                   "also treats the next line as comment"},
        WarningRow{"TrigraphSplicesAComment", Remover::Cpp, "int a; // x ?\?/\nint b;", 1, 13,
                   "'?\?/' is a backslash where trigraphs are replaced (-trigraphs, -std=c89 to "
                   "-std=c17, -ansi): it splices the next line on here"},
        WarningRow{"TrigraphInAString", Remover::Cpp, "s = \"?\?/n\"; // c", 1, 6,
                   "'?\?/' is a backslash where trigraphs are replaced (-trigraphs, -std=c89 to "
                   "-std=c17, -ansi): it escapes a byte of the literal here"},
        WarningRow{"TrigraphBeforeAComment", Remover::Cpp, "s ?\?/* x */ ;", 1, 3,
                   "'?\?/' is a backslash where trigraphs are replaced (-trigraphs, -std=c89 to "
                   "-std=c17, -ansi): its '/' starts no comment"},
        WarningRow{"RawPrefixBehindALiteral", Remover::Cpp, "s = \"\"R\"(x)\";", 1, 7,
                   "raw string prefix right behind a literal: C++ reads it as the literal's "
                   "suffix and an ordinary string here; GNU C (gcc's default for C, -std=gnu*) "
                   "reads a raw string"},
        WarningRow{"LineCommentBeforeABlockInC89", Remover::Cpp, "return 4 //**/ 2\n;", 1, 10,
                   "'//' followed by '*': C89 (-std=c89, -ansi) has no line comments and reads "
                   "'/' and a block comment here"},
        // The backslash spliced nothing in the source; once the comment is
        // gone it ends the line, in every mode.
        WarningRow{"LineCommentBehindABackslash", Remover::Cpp, "#define N 3 \\ // c\nint a;", 1,
                   15,
                   "comment behind a backslash: once it is removed the line ends in the backslash, "
                   "and a compiler splices the next line on"},
        WarningRow{"BlockCommentBehindABackslash", Remover::Cpp, "x = 1;\ny = 1 \\\t/* c */ \n;", 2,
                   9,
                   "comment behind a backslash: once it is removed the line ends in the backslash, "
                   "and a compiler splices the next line on"},
        // It names the line before a note on the dialect made earlier.
        WarningRow{"CommentBehindABackslashComesFirst", Remover::Cpp, "s = \"?\?/n\"; x \\ // c", 1,
                   17,
                   "comment behind a backslash: once it is removed the line ends in the backslash, "
                   "and a compiler splices the next line on"},
        WarningRow{"BlockOverLinesBehindABackslash", Remover::Cpp, "C:\\/* a\n b */ x", 1, 4,
                   "comment behind a backslash: once it is removed the line ends in the backslash, "
                   "and a compiler splices the next line on"},
        WarningRow{"A51Nul", Remover::A51, "MOV A,B\0 ; x"s, 1, 8,
                   "NUL byte: the default remover ends the line's output here"}),
    [](const auto& info) { return std::string(info.param.name); });

// A token that a splice carries over to the next line: a compiler joins the
// lines before it lexes, so the quote behind it reads as the joined token
// says. The line where the two readings part is named, whichever path reads
// it and whether the lines end in CR LF; where they agree, no line is.
struct SplitTokenRow {
  const char* name;
  std::string source;
  size_t line;    // 0: no warning of a split token
  size_t column;
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const SplitTokenRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class SplitTokenRows : public ::testing::TestWithParam<SplitTokenRow> {};

constexpr const char* kJoinedRaw =
    "token split by a backslash-newline before a quote: a compiler joins the lines first and "
    "reads a raw string prefix here";
constexpr const char* kJoinedNoRaw =
    "token split by a backslash-newline before a quote: a compiler joins the lines first and "
    "reads no raw string prefix here";
constexpr const char* kJoinedSeparator =
    "number split by a backslash-newline at a quote: a compiler joins the lines first and "
    "reads a digit separator here";
constexpr const char* kJoinedCharacter =
    "token split by a backslash-newline before a quote: a compiler joins the lines first and "
    "reads a character literal here";

TEST_P(SplitTokenRows, NameTheQuoteTheJoinedTokenReadsOtherwise) {
  const SplitTokenRow& row = GetParam();
  std::string crlf = row.source;
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
  for (const std::string& source : {row.source, row.source + "\n", crlf + "\r\n"}) {
    for (Path path : {Path::PerLine, Path::Bulk, Path::Mixed}) {
      const std::string where = escaped(source) + " through path " + std::to_string(int(path));
      std::vector<Reported> named;
      for (const Reported& w : warningsThrough(path, Remover::Cpp, source))
        if (w.text.find("split by a backslash-newline") != std::string::npos) named.push_back(w);
      if (row.line == 0) {
        EXPECT_TRUE(named.empty()) << where << ": " << named[0].text;
        continue;
      }
      ASSERT_EQ(named.size(), 1u) << where;
      EXPECT_EQ(named[0].line, row.line) << where;
      EXPECT_EQ(named[0].column, row.column) << where;
      EXPECT_EQ(named[0].text, row.text) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SplitTokenRows,
    ::testing::Values(
        SplitTokenRow{"PrefixJoinsARawPrefix", "s = u\\\n8R\"(\")\" \"//\";", 2, 3, kJoinedRaw},
        SplitTokenRow{"PrefixBeforeALoneQuote", "s = R\\\n\"(x)\";\nt = 1;", 2, 1, kJoinedRaw},
        SplitTokenRow{"IdentifierEndsInAPrefix", "#define dxR\ns = dx\\\nR\"(\" x(a)\"//x\";", 3,
                      2, kJoinedNoRaw},
        SplitTokenRow{"SuffixOfALiteralBefore", "s = \"\"\\\nR\"(x)\";", 2, 2, kJoinedNoRaw},
        SplitTokenRow{"NumberBeforeTheSplice", "n = 1\\\n'000; c = \"'//\"; // x", 2, 1,
                      kJoinedSeparator},
        SplitTokenRow{"QuoteBeforeTheSplice", "n = 1'\\\n000; c = \"'//\"; // x", 1, 6,
                      kJoinedSeparator},
        SplitTokenRow{"IdentifierBeforeADigit", "a = x\\\n1'0';", 2, 2, kJoinedCharacter},
        SplitTokenRow{"ThroughAChainOfSplices", "s = u\\\n8\\\nR\"(\")\" \"//\";", 0, 0, ""},
        SplitTokenRow{"BlankBehindTheSplice", "s = u\\\n 8R\"(x)\";", 0, 0, ""},
        SplitTokenRow{"PlainStringBehind", "s = a\\\n\"x\";", 0, 0, ""},
        SplitTokenRow{"SplitInAComment", "// u\\\n8R\"(x)\"", 0, 0, ""},
        SplitTokenRow{"NumberBehindANumber", "n = 1\\\n2'3;", 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that ends in a split token leaves nothing to the next file's first
// quote.
TEST(SplitTokens, ResetForgetsTheTokenBeforeASplice) {
  std::vector<std::string> texts;
  Options options;
  options.onWarning = [&](const Warning& w) { texts.push_back(w.text); };
  auto filter = makeFilterFor(Remover::Cpp, options);
  perLine(*filter, "s = R\\\n");
  filter->reset();
  texts.clear();
  perLine(*filter, "\"(x)\";\n");
  EXPECT_TRUE(texts.empty()) << texts[0];
}

// A backslash ends no comment of these lines; the reading that knows quotes
// decides where the comment is, and Delphi's "//" joins nothing.
// A report may read each large block on two threads; what it writes and
// reports stays what it is on one.
TEST(Warnings, TwoThreadsWriteAndReportAsOne) {
  std::mt19937 random(1217);
  for (Remover remover : {Remover::A51, Remover::Delphi, Remover::Cpp}) {
    for (bool literals : {false, true}) {
      std::string source;
      while (source.size() < (size_t{3} << 18)) source += randomSource(random, 4096) + "\n";
      std::string reported[2];
      std::unique_ptr<LineFilter> filters[2];
      for (int threads : {0, 1}) {
        Options options;
        options.literals = literals;
        options.warnOnTwoThreads = threads == 1;
        options.onWarning = [&reported, threads](const Warning& w) {
          reported[threads] +=
              std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + w.text + "\n";
        };
        filters[threads] = makeFilterFor(remover, options);
      }
      // Blocks cut after an LF, of the size a conversion hands over.
      for (std::string_view rest = source; !rest.empty();) {
        const size_t cut = rest.rfind('\n', (size_t{1} << 18) - 1) + 1;
        const std::string_view block = rest.substr(0, cut);
        ASSERT_TRUE(testing::filterBulk(*filters[0], block) ==
                    testing::filterBulk(*filters[1], block));
        rest.remove_prefix(cut);
      }
      EXPECT_FALSE(reported[0].empty());
      EXPECT_TRUE(reported[0] == reported[1]) << static_cast<int>(remover) << literals;
    }
  }
}

// A literal-aware reading that fails on its n-th bulk call, and else gives
// each line it is handed as an empty one.
class FailingReading final : public LiteralFilter {
 public:
  explicit FailingReading(int failingCall) : failingCall_(failingCall) {}
  void filterLine(std::string_view, std::string& output) override { output.clear(); }
  char* filterLines(std::string_view raw, char* out) override {
    if (++calls_ == failingCall_) throw std::runtime_error("reading failed");
    for (char c : raw) {
      if (c != '\n') continue;
      *out++ = '\r';
      *out++ = '\n';
    }
    return out;
  }

 private:
  const int failingCall_;
  int calls_ = 0;
};

// On two threads a large piece is read a section at a time: a reading that
// fails at any section ends the report with its failure, no thread left
// waiting for the sections that do not come.
TEST(Warnings, TwoThreadsEndWithTheFailureOfTheLiteralReading) {
  std::string piece;
  while (piece.size() < (size_t{1} << 18)) piece += "int x; /* y */ int z;\n";
  for (int failingCall : {1, 2, 5}) {
    auto report = makeReportingFilter(
        makeLineFilter(Remover::Cpp), std::make_unique<FailingReading>(failingCall), false,
        [](const Warning&) {}, true);
    std::vector<char> out(tightBulkOutput(piece));
    EXPECT_THROW(report->filterLines(piece, out.data()), std::runtime_error) << failingCall;
  }
}

// A report's room for the pieces a conversion hands over (about 256 KiB each,
// each a little longer than the last) is made once and kept: grown by
// doubling, it was let go as large and made anew for every piece.
TEST(Warnings, BulkRoomIsKeptFromPieceToPiece) {
  std::vector<char> room;
  std::string piece(size_t{1} << 18, 'x');
  piece.back() = '\n';
  const char* const first = bulkRoomIn(room, piece);
  for (int k = 0; k < 64; ++k) {
    piece.insert(0, "y\n");
    const char* const next = bulkRoomIn(room, piece);
    ASSERT_GE(room.size(), tightBulkOutput(piece));
    ASSERT_LE(room.capacity(), size_t{1} << 20) << "piece of " << piece.size() << " bytes";
    releaseIfLarge(room);
    ASSERT_EQ(next, first) << "piece of " << piece.size() << " bytes";
  }
}

// Mostly usual lines, now and then one of random bytes: the quiet stretches
// between two lines with causes are long enough to take whole sections.
std::string mostlyUsualSource(Remover remover, std::mt19937& random, size_t lines) {
  static const std::vector<std::string> kUsualC = {"int x;",
                                                   "a = b; // c",
                                                   "/* c */ d;",
                                                   "/* open",
                                                   "close */ e;",
                                                   "#define A 1 \\",
                                                   "  + 2",
                                                   "s = \"txt\";",
                                                   "",
                                                   "c = 'q'; /* d */",
                                                   "s = \"//\";",
                                                   "t = \"/*\"; /* u",
                                                   "v = \"*/\"; // w"};
  static const std::vector<std::string> kUsualA51 = {
      "MOV A,B", "MOV A,#1 ; c", "; alone", "DB 'x' ; y", "NOP ; x \\", "", "DB \"a\\b\""};
  const std::vector<std::string>& usual = remover == Remover::Cpp ? kUsualC : kUsualA51;
  std::string source;
  for (size_t k = 0; k < lines; ++k) {
    source +=
        random() % 8 == 0 ? randomSource(random, random() % 30) : usual[random() % usual.size()];
    source += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return source;
}

std::string listed(const std::vector<Reported>& warnings) {
  std::string text;
  for (const Reported& w : warnings)
    text += std::to_string(w.line) + ":" + std::to_string(w.column) + ": " + w.text + "\n";
  return text;
}

// Without --literals the report reads a section the default way only where
// the literal-aware reading notes a cause there or the two readings do not
// stand alike at its start or end. In sections of a few bytes, what it writes
// and reports stays what reading every line both ways gives.
TEST(Warnings, SectionsReadTheDefaultWayOnlyWhereTheReadingsMayPart) {
  std::mt19937 random(1218);
  std::vector<std::pair<Remover, std::string>> sources = {
      // A block opened in a string goes on in the default reading over lines
      // with no cause.
      {Remover::Cpp, "s = \"/*\";\nint x;\ny */ z;\nw;\n"},
      // A block opened in a quiet section closes in one with a cause.
      {Remover::Cpp, "a /* open\nb */ s = \"//\";\nc;\n"},
      // Lines ending in a splice, in code and in a string.
      {Remover::Cpp, "#define A 1 \\\n + 2\nint b; \\\n\ns = \"a\\\nb\"; // c\nd;\n"},
      // Warnings after quiet sections name their own lines.
      {Remover::Cpp, "a;\nb;\nc;\nputs(\"http://x\");\nd;\nint/**/e;\n"},
      {Remover::A51, "NOP\nNOP\nDB ';'\nNOP\nNOP ; x \\\nNOP\n"},
  };
  for (const auto* rows : {&a51Rows(), &cppRows()})
    for (const Row& row : *rows) sources.emplace_back(row.remover, row.source + "\n");
  for (Remover remover : {Remover::A51, Remover::Cpp})
    for (int round = 0; round < 150; ++round)
      sources.emplace_back(remover, mostlyUsualSource(remover, random, random() % 60));
  for (const auto& [remover, source] : sources) {
    const std::string expected = perLine(*makeLineFilter(remover), source);
    const std::string everyLine = listed(warningsThrough(Path::PerLine, remover, source));
    for (size_t sectionBytes : {1, 9, 40, 200}) {
      std::vector<Reported> warnings;
      auto report = makeReportingFilter(
          makeLineFilter(remover), makeLiteralFilter(remover), false,
          [&](const Warning& w) {
            warnings.push_back({w.line, w.column, w.text});
          },
          false, sectionBytes);
      const std::string where = escaped(source) + " in sections of " + std::to_string(sectionBytes);
      ASSERT_EQ(escaped(filterMixed(*report, source, random)), escaped(expected)) << where;
      ASSERT_EQ(listed(warnings), everyLine) << where;
    }
  }
}

// A literal-aware reading that hands over only every other line it reads
// byte event by byte event, as a reading that records them on one of its
// paths and not on the other would.
class PartlyRecordingReading final : public LiteralFilter {
 public:
  explicit PartlyRecordingReading(Remover remover) : reading_(makeLiteralFilter(remover)) {}
  void reset() override { reading_->reset(); }
  void filterLine(std::string_view extended, std::string& output) override {
    prepare();
    reading_->filterLine(extended, output);
    handOver();
  }
  char* filterLines(std::string_view raw, char* out) override {
    prepare();
    char* const end = reading_->filterLines(raw, out);
    handOver();
    return end;
  }
  bool readsAsDefaultWhereQuiet() const override { return reading_->readsAsDefaultWhereQuiet(); }
  std::optional<bool> blockStateBetweenLines() const override {
    return reading_->blockStateBetweenLines();
  }

 private:
  void prepare() {
    reading_->noteCauses(noting_);
    reading_->leaveOutIdleSpaces(idleSpacesOut_);
    reading_->shapeLinesAs(shape_);
    recorded_.clear();
    reading_->recordEventLines(eventLines_ ? &recorded_ : nullptr);
  }
  void handOver() {
    for (Cause& cause : reading_->takeCauses()) causes_.push_back(std::move(cause));
    if (!eventLines_) return;
    for (const EventLine& line : recorded_)
      if (line.line % 2 == 0) eventLines_->push_back(line);
  }

  std::unique_ptr<LiteralFilter> reading_;
  std::vector<EventLine> recorded_;
};

// Where the literal-aware reading hands over its lines with causes, the
// report reads only those the default way; a line with a cause that it does
// not hand over sends the rest of its section through both readings. Either
// way the report writes and reports what reading every line both ways gives.
TEST(Warnings, LinesWithCausesNotHandedOverAreReadBothWays) {
  std::mt19937 random(1220);
  for (Remover remover : {Remover::A51, Remover::Cpp}) {
    for (int round = 0; round < 100; ++round) {
      const std::string source = mostlyUsualSource(remover, random, random() % 60);
      const std::string expected = perLine(*makeLineFilter(remover), source);
      const std::string everyLine = listed(warningsThrough(Path::PerLine, remover, source));
      for (size_t sectionBytes : {40, 200, 4096}) {
        std::vector<Reported> warnings;
        auto report = makeReportingFilter(
            makeLineFilter(remover), std::make_unique<PartlyRecordingReading>(remover), false,
            [&](const Warning& w) {
              warnings.push_back({w.line, w.column, w.text});
            },
            false, sectionBytes);
        const std::string where =
            escaped(source) + " in sections of " + std::to_string(sectionBytes);
        ASSERT_EQ(escaped(filterMixed(*report, source, random)), escaped(expected)) << where;
        ASSERT_EQ(listed(warnings), everyLine) << where;
      }
    }
  }
}

TEST(Warnings, NoBackslashEndingACommentNoWarning) {
  for (const char* source : {"DB '\\' ; x", "MOV A,B \\", "MOV A,B ; x \\ y", "DB 'a\\'"}) {
    for (Path path : {Path::PerLine, Path::Bulk, Path::Mixed})
      EXPECT_EQ(warningsThrough(path, Remover::A51, std::string(source) + "\n").size(), 0u)
          << escaped(source);
  }
  EXPECT_EQ(warningsThrough(Path::Bulk, Remover::Delphi, "x := 1; // y \\\n").size(), 0u);
}

TEST(Warnings, LinesInsideAWronglyOpenedBlockNameItsOpener) {
  std::mt19937 random(5);
  const std::vector<Reported> warnings =
      warningsFor(Remover::Cpp, "s = \"/*\";\nt = 1;\nu = 2;", true, random);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[2].line, 3u);
  EXPECT_EQ(warnings[2].column, 1u);
  EXPECT_EQ(warnings[2].text,
            "follows from line 1, column 6: '/*' inside a string literal opens a block comment "
            "here");
}

// A line of many causes: its first names the line, its last is the one a
// later line follows from.
struct ManyCausesRow {
  const char* name;
  Remover remover;
  const char* head;      // the line's start, up to its first cause's marker
  const char* repeated;  // a cause's marker and what leads to the next one
  const char* tail;      // the last marker, the rest of the line, and a line that follows from it
  const char* text;
};

class ManyCauses : public ::testing::TestWithParam<ManyCausesRow> {};

TEST_P(ManyCauses, NameTheirFirstAndPassOnTheirLast) {
  const ManyCausesRow& row = GetParam();
  std::string source = row.head;
  const size_t firstColumn = source.size() + 1;
  for (int i = 0; i < 50; ++i) source += row.repeated;
  const size_t lastColumn = source.size() + 1;
  source += row.tail;
  for (Path path : {Path::PerLine, Path::Bulk, Path::Mixed}) {
    const std::vector<Reported> warnings = warningsThrough(path, row.remover, source);
    const std::string where = escaped(source) + " through path " + std::to_string(int(path));
    ASSERT_EQ(warnings.size(), 2u) << where;
    EXPECT_EQ(warnings[0].column, firstColumn) << where;
    EXPECT_EQ(warnings[0].text, row.text) << where;
    EXPECT_EQ(warnings[1].text,
              "follows from line 1, column " + std::to_string(lastColumn) + ": " + row.text)
        << where;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ManyCauses,
    ::testing::Values(ManyCausesRow{"CppOpeners", Remover::Cpp, "s = \"", "/*\" \"*/\" \"",
                                    "/*\";\nt = 1;\n",
                                    "'/*' inside a string literal opens a block comment here"},
                      ManyCausesRow{"PascalSlashes", Remover::Delphi, "s := '", "//' + '",
                                    "//'; (* a\n*) t;\n",
                                    "'//' inside a quoted string cuts the line here"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Warnings, NoneWhereTheOutputsAgreeInAllButBlanks) {
  std::mt19937 random(9);
  EXPECT_TRUE(
      warningsFor(Remover::Cpp, "a /**/ b; // c\n/* x\n */ y\nint x; // a \"b\"", false, random)
          .empty());
}

// A backslash before a comment that code follows on its line, or one that
// a literal holds, ends no line once the comment is removed; a directive that
// a block comment goes on in ends in a splice of its own.
TEST(Warnings, NoneForABackslashThatEndsNoLine) {
  for (const char* source : {"x \\ /* c */ y;", "s = \"\\\\\"; // c", "c = '\\\\' /* c */",
                             "#define M 3 \\ /* c\n */ + 1"}) {
    for (const bool quickLines : {false, true}) {
      const std::string read = readInBulk(Remover::Cpp, quickLines, true, source);
      EXPECT_EQ(read.find("comment behind a backslash"), std::string::npos) << read;
    }
  }
}

class LiteralConvert : public testing::TempDirTest {
 protected:
  std::string convertWith(Remover remover, std::string_view bytes, const Options& options) {
    writeFile("source.txt", bytes);
    const Outcome outcome =
        mcuclean::convert(remover, path("source.txt"), path("target.txt"), options);
    EXPECT_EQ(outcome.result, RunResult::Done);
    return readFile("target.txt");
  }
};

TEST_F(LiteralConvert, LiteralsOptionWritesTheLiteralAwareTarget) {
  Options options;
  options.literals = true;
  // The reader's rules hold: the file ends at Ctrl-Z.
  EXPECT_EQ(escaped(convertWith(Remover::Cpp, "puts(\"http://x\"); // c\r\nint/**/x;\n\x1a// z\n",
                                options)),
            escaped("puts(\"http://x\"); \r\nint x;\r\n"));
}

TEST_F(LiteralConvert, WarningsComeInLineOrderAndLeaveTheDefaultTarget) {
  std::string source;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    source += i % 1000 == 7 ? "DB ';' ; c\r\n" : "MOV A,B ; c\r\n";
    expected += i % 1000 == 7 ? "DB '\r\n" : "MOV A,B \r\n";
  }
  std::vector<size_t> lines;
  Options options;
  options.onWarning = [&](const Warning& w) {
    lines.push_back(w.line);
    EXPECT_EQ(w.column, 5u);
  };
  EXPECT_EQ(convertWith(Remover::A51, source, options), expected);
  std::vector<size_t> expectedLines;
  for (size_t line = 8; line <= 20000; line += 1000) expectedLines.push_back(line);
  EXPECT_EQ(lines, expectedLines);
}

// A '/' before a splice waits for the next line, which may complete a marker;
// where the file ends instead it starts nothing and stays where it stood.
struct EndRow {
  const char* name;
  std::string source;
  std::string target;
  bool keepColumns = false;
  bool trigraphs = false;
  bool warn = false;
  bool allComments = false;
};

std::ostream& operator<<(std::ostream& os, const EndRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class SplicedSlashAtTheEnd : public LiteralConvert, public ::testing::WithParamInterface<EndRow> {};

TEST_P(SplicedSlashAtTheEnd, StaysInTheTarget) {
  const EndRow& row = GetParam();
  Options options;
  options.literals = true;
  options.allComments = row.allComments;
  options.keepColumns = row.keepColumns;
  options.trigraphs = row.trigraphs;
  if (row.warn) options.onWarning = [](const Warning&) {};
  EXPECT_EQ(escaped(convertWith(Remover::Cpp, row.source, options)), escaped(row.target));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SplicedSlashAtTheEnd,
    ::testing::Values(
        EndRow{"LastLine", "int a;\nreturn a /\\\n", "int a;\r\nreturn a /\\\r\n"},
        EndRow{"LastLineWithoutLf", "return a /\\", "return a /\\\r\n"},
        EndRow{"BlanksBehindTheSplice", "a /\\ \t\n", "a /\\ \t\r\n"},
        EndRow{"AfterAComment", "a /* b */ /\\\n", "a   /\\\r\n"},
        // Carried on by a line of a lone splice, it starts that line.
        EndRow{"AfterAChain", "a /\\\n\\\n", "a \\\r\n/\\\r\n"},
        EndRow{"KeepColumns", "a /* b */ /\\\n", "a         /\\\r\n", true},
        EndRow{"TrigraphSplice", "a /?\?/\n", "a /?\?/\r\n", false, true},
        EndRow{"WarnWritingLiterals", "return a /\\\n", "return a /\\\r\n", false, false, true},
        EndRow{"AllComments", "return a /\\\n", "return a /\\\r\n", false, false, false, true},
        // A next line takes it, as anywhere.
        EndRow{"NextLineTakesIt", "a /\\\n2;\n", "a \\\r\n/2;\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every line's comment ends in a backslash: each is reported, in line order,
// from the bulk path's lines passed over at once too, and the target is the
// default one.
TEST_F(LiteralConvert, BackslashEndingACommentIsReportedOnEveryLine) {
  std::string source;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    source += i % 2 ? "NOP ; \\\n" : "NOP\n";
    expected += i % 2 ? "NOP \r\n" : "NOP \r\n";
  }
  std::vector<size_t> lines;
  Options options;
  options.onWarning = [&](const Warning& w) { lines.push_back(w.line); };
  EXPECT_EQ(convertWith(Remover::A51, source, options), expected);
  std::vector<size_t> expectedLines;
  for (size_t line = 2; line <= 3000; line += 2) expectedLines.push_back(line);
  EXPECT_EQ(lines, expectedLines);
}

}  // namespace
}  // namespace mcuclean
