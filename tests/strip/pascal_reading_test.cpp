/*
 * Runs Pascal sources through the comment filters and the warning report, and checks the results
 * in two ways. Tables of hand-written rows fix the expected output or warnings, while seeded
 * random text goes through two routes that must agree: line by line against bulk or mixed calls,
 * vector scans against scalar ones, and quick lines against byte events. A filter carries an open
 * comment and the current mode from line to line, so lines must be fed in source order and each
 * route gets a filter of its own. The later tests wrap the default remover in a report and hold
 * its warnings and output against the per-line path.
 */
#include "strip/pascal_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "raw_lines.h"
#include "strip/convert.h"
#include "strip/filter_choice.h"
#include "strip/pascal_report.h"
#include "strip/pascal_scans.h"
#include "strip/pascal_standing.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using testing::filterBulk;
using testing::filterMixed;
using testing::filterPerLine;
using testing::marksText;
using namespace std::string_literals;
using namespace std::string_view_literals;

// With nothing set, brace and paren comments stay and only the // comments go. The table tests
// overwrite the mode from their row, so the default mode counts only where this constant is used
// directly.
constexpr PascalReading kLiterals{};
// The values are positional: the mode, then whether brace and paren comments are removed, then
// whether columns are kept. A new member put between them in PascalReading would shift their
// meaning here without a compile error where the types convert.
constexpr PascalReading kAllComments{PascalMode::Delphi, true};
constexpr PascalReading kKeepColumns{PascalMode::Delphi, true, true};

// Takes the reading by value and returns the changed copy, so the shared constants can be passed
// in and combined with either nesting.
PascalReading inMode(PascalReading reading, PascalMode mode) {
  reading.mode = mode;
  return reading;
}

// One source with the output expected under each reading. The name becomes part of the test's
// name, so it must be unique in its table and made of letters, digits and underscores, as
// GoogleTest requires.
struct Row {
  const char* name;
  PascalMode mode;
  std::string source;
  std::string literals;                                   // every line's output followed by CR LF
  std::string allComments;                                // likewise
  std::optional<std::string> keepColumns = std::nullopt;  // when not as allComments
};

// GoogleTest finds this overload through the argument's namespace and uses it when a row fails.
// Escaping the source makes the CRs, NULs and high bytes visible in the message.
std::ostream& operator<<(std::ostream& os, const Row& row) {
  return os << row.name << ": " << escaped(row.source);
}

class PascalRows : public ::testing::TestWithParam<Row> {
 protected:
  // Holds one row against both the per-line and the bulk route. The row's mode replaces the one in
  // the reading, which is a copy, so the constant passed in is not touched.
  static void expectTarget(PascalReading reading, const Row& row, const std::string& target) {
    reading.mode = row.mode;
    auto filter = makePascalFilter(reading);
    EXPECT_EQ(escaped(filterPerLine(*filter, row.source)), escaped(target)) << "per line";
    // A second filter is needed here: a source may end inside a comment or may have switched the
    // mode by a directive, and the bulk run would then start from that state.
    filter = makePascalFilter(reading);
    EXPECT_EQ(escaped(filterBulk(*filter, row.source)), escaped(target)) << "in bulk";
  }
};

TEST_P(PascalRows, LiteralsKeepTheBraceAndParenComments) {
  expectTarget(kLiterals, GetParam(), GetParam().literals);
}

TEST_P(PascalRows, AllCommentsRemovesThemButNotDirectivesOrMarkers) {
  expectTarget(kAllComments, GetParam(), GetParam().allComments);
}

// A comment closed on its line becomes one blank, while a part of a comment that runs over lines
// leaves none. So "{ a { b } c } y:=1;" in ObjFpc gives that blank plus " y:=1;", two spaces in
// all; in Delphi the first } closes, and " c } y:=1;" stays behind the blank. Lone CRs are dropped
// and do not part a marker: "/\r/" still cuts the line. Each output line ends in CR LF, even where
// the source has a bare LF or no line end.
INSTANTIATE_TEST_SUITE_P(
    Rules, PascalRows,
    ::testing::Values(
        Row{"SlashesInBraceComment", PascalMode::Delphi, "{ a // b } x:=1;", "{ a // b } x:=1;\r\n",
            "  x:=1;\r\n"},
        Row{"SlashesInParenComment", PascalMode::Delphi, "(* a // b *) x:=1;",
            "(* a // b *) x:=1;\r\n", "  x:=1;\r\n"},
        Row{"SlashesInDirective", PascalMode::Delphi, "{$define D := //}", "{$define D := //}\r\n",
            "{$define D := //}\r\n"},
        Row{"MacroDirectiveLeavesBracesFlat", PascalMode::Delphi,
            "{$define X := 1}\nbegin { a { b } c := 1; end.",
            "{$define X := 1}\r\nbegin { a { b } c := 1; end.\r\n",
            "{$define X := 1}\r\nbegin   c := 1; end.\r\n"},
        Row{"UrlInDirective", PascalMode::Delphi, "{$fatal see https://x} // c",
            "{$fatal see https://x} \r\n", "{$fatal see https://x} \r\n"},
        Row{"DoubledQuote", PascalMode::Delphi, "s:='it''s // no'; // c", "s:='it''s // no'; \r\n",
            "s:='it''s // no'; \r\n"},
        Row{"CommentedOutDirective", PascalMode::Delphi, "//{$DEFINE X}", "\r\n", "\r\n"},
        Row{"SpaceBeforeDollarMakesAComment", PascalMode::Delphi, "(* $IFDEF X *)",
            "(* $IFDEF X *)\r\n", " \r\n"},
        Row{"ParenDirective", PascalMode::Delphi, "(*$R+*) x", "(*$R+*) x\r\n", "(*$R+*) x\r\n"},
        Row{"NestedInObjfpc", PascalMode::ObjFpc, "{ a { b } c } y:=1;", "{ a { b } c } y:=1;\r\n",
            "  y:=1;\r\n"},
        Row{"FlatInDelphi", PascalMode::Delphi, "{ a { b } c } y:=1;", "{ a { b } c } y:=1;\r\n",
            "  c } y:=1;\r\n"},
        Row{"ParenNestedInFpc", PascalMode::Fpc, "(* a (* b *) c *) d", "(* a (* b *) c *) d\r\n",
            "  d\r\n"},
        Row{"ParenStarParenClosesALevel", PascalMode::Fpc, "(* a (*) b *) c", "(* a (*) b *) c\r\n",
            "  b *) c\r\n"},
        Row{"ParenStarParenOpensInCode", PascalMode::Delphi, "(*) a *) x", "(*) a *) x\r\n",
            "  x\r\n"},
        Row{"BracketsCountOnlyTheirOwnKind", PascalMode::ObjFpc, "(* { *) x\n{ (* } y",
            "(* { *) x\r\n{ (* } y\r\n", "  x\r\n  y\r\n"},
        Row{"IdeMarkerKept", PascalMode::Delphi, "x{%H-}:=1; {c}", "x{%H-}:=1; {c}\r\n",
            "x{%H-}:=1;  \r\n"},
        Row{"ModeDirectiveSwitchesNesting", PascalMode::Delphi,
            "{ a { b } c } y;\n{$mode objfpc}\n{ a { b } c } y;",
            "{ a { b } c } y;\r\n{$mode objfpc}\r\n{ a { b } c } y;\r\n",
            "  c } y;\r\n{$mode objfpc}\r\n  y;\r\n"},
        Row{"ModeSwitchOff", PascalMode::ObjFpc, "{$modeswitch nestedcomments-}\n{ a { b } c }",
            "{$modeswitch nestedcomments-}\r\n{ a { b } c }\r\n",
            "{$modeswitch nestedcomments-}\r\n  c }\r\n"},
        Row{"ModeSwitchOnInParenDirective", PascalMode::Delphi,
            "(*$MODESWITCH NestedComments ON*)\n{ a { b } c }",
            "(*$MODESWITCH NestedComments ON*)\r\n{ a { b } c }\r\n",
            "(*$MODESWITCH NestedComments ON*)\r\n \r\n"},
        Row{"UnknownModeChangesNothing", PascalMode::ObjFpc, "{$mode nosuch}\n{ a { b } c }",
            "{$mode nosuch}\r\n{ a { b } c }\r\n", "{$mode nosuch}\r\n \r\n"},
        Row{"BraceCommentOverLinesWithSlashes", PascalMode::Delphi,
            "a := 1; { see http://x\n  and // more\n} b := 2; // c",
            "a := 1; { see http://x\r\n  and // more\r\n} b := 2; \r\n",
            "a := 1; \r\n\r\n b := 2; \r\n"},
        Row{"CommentFromTheLineStart", PascalMode::Delphi, "{ a\nb }c", "{ a\r\nb }c\r\n",
            "\r\nc\r\n"},
        Row{"DirectiveOverLines", PascalMode::Delphi, "{$IFDEF\n X} y", "{$IFDEF\r\n X} y\r\n",
            "{$IFDEF\r\n X} y\r\n"},
        Row{"CrLfAndGbkInsideComments", PascalMode::Delphi, "x{\xc4\xe3//\r\n\xba\xc3}y\r\n",
            "x{\xc4\xe3//\r\n\xba\xc3}y\r\n", "x\r\ny\r\n"},
        Row{"MarkersSplitByCrs", PascalMode::Delphi, "(\r*c*\r) x /\r/ z", "(*c*) x \r\n",
            "  x \r\n"},
        Row{"QuotesHideOpeners", PascalMode::Delphi, "s:='{(*'; x:=1; // c", "s:='{(*'; x:=1; \r\n",
            "s:='{(*'; x:=1; \r\n"},
        Row{"CharacterCodesAreCode", PascalMode::Delphi, "s:=#39'//'#$41; // c",
            "s:=#39'//'#$41; \r\n", "s:=#39'//'#$41; \r\n"},
        Row{"UnclosedQuoteEndsWithItsLine", PascalMode::Delphi, "s:='a // b\nx; // c",
            "s:='a // b\r\nx; \r\n", "s:='a // b\r\nx; \r\n"},
        Row{"NulCutsKeptTextOnly", PascalMode::Delphi, "a{\0}b\n{$I x\0y} z"s,
            "a{\0}b\r\n{$I x\0y} z\r\n"s, "a b\r\n{$I x\0y} z\r\n"s},
        Row{"TabStaysATab", PascalMode::Delphi, "x{\t}y", "x{\t}y\r\n", "x y\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// As Row, but with one expected output, since these sources are read with kKeepColumns alone and
// thus in Delphi mode.
struct ColumnRow {
  const char* name;
  std::string source;
  std::string target;
};

std::ostream& operator<<(std::ostream& os, const ColumnRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class PascalColumnRows : public ::testing::TestWithParam<ColumnRow> {};

// In "{ a // b } x:=1;" the comment is 10 bytes long, so 10 blanks and the space after it put the
// x in column 12, where it stood in the source.
TEST_P(PascalColumnRows, KeepColumnsLeavesABlankPerRemovedByte) {
  const ColumnRow& row = GetParam();
  auto filter = makePascalFilter(kKeepColumns);
  EXPECT_EQ(escaped(filterPerLine(*filter, row.source)), escaped(row.target)) << "per line";
  // The per-line run may have ended inside a comment, so the bulk run starts from a new filter.
  filter = makePascalFilter(kKeepColumns);
  EXPECT_EQ(escaped(filterBulk(*filter, row.source)), escaped(row.target)) << "in bulk";
}

// Blanks are written only where kept text follows on the line: "a := 1; { see" ends right after
// its own space, yet the "}" of the last line becomes a blank in front of " b". A tab in a comment
// stays a tab, a CR counts for no column, and each byte of a two-byte character counts for one, so
// two such bytes and the brace make three blanks.
INSTANTIATE_TEST_SUITE_P(
    Rows, PascalColumnRows,
    ::testing::Values(ColumnRow{"BraceComment", "{ a // b } x:=1;", "           x:=1;\r\n"},
                      ColumnRow{"ParenComment", "(* a // b *) x:=1;", "             x:=1;\r\n"},
                      ColumnRow{"TabStaysATab", "x{\t}y", "x \t y\r\n"},
                      ColumnRow{"LastLineOfALongComment", "a := 1; { see\n more\n} b := 2;",
                                "a := 1; \r\n\r\n  b := 2;\r\n"},
                      ColumnRow{"CrsLeaveNoBlank", "(\r*c*\r) x\r\n", "      x\r\n"},
                      ColumnRow{"GbkBytesEachABlank", "x{\xc4\xe3\r\n\xba\xc3}y\r\n",
                                "x\r\n   y\r\n"},
                      ColumnRow{"DirectiveKept", "{$R+}{c}x", "{$R+}   x\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text made of the bytes that steer the Pascal scan, so that openers,
// closers, quotes, directives and line ends meet in every order.
std::string randomPascal(std::mt19937& random, size_t pieces) {
  // The NUL needs the sv suffix, as a string_view built from a plain "\0" would measure its length
  // up to the NUL and be empty. The line end is listed twice to double its chance. The
  // 36-character run moves what follows it towards and over the edge of a 64-byte block.
  static const std::string_view kPieces[] = {"{",
                                             "}",
                                             "(*",
                                             "*)",
                                             "(",
                                             "*",
                                             ")",
                                             "//",
                                             "/",
                                             "'",
                                             "''",
                                             "$",
                                             "%",
                                             "\n",
                                             "\n",
                                             "\r",
                                             "\0"sv,
                                             "x := 1;",
                                             " ",
                                             "\t",
                                             "{$mode objfpc}",
                                             "{$mode delphi}",
                                             "{$modeswitch nestedcomments-}",
                                             "abcdefghijklmnopqrstuvwxyz0123456789"};
  // With zero pieces the text stays empty, so callers that draw the number at random also test the
  // empty source.
  std::string text;
  for (size_t i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
  return text;
}

// Gives six readings: each of the three constants, once with flat comments (Delphi) and once with
// nested ones (ObjFpc).
std::vector<PascalReading> everyReading() {
  std::vector<PascalReading> readings;
  for (PascalReading reading : {kLiterals, kAllComments, kKeepColumns})
    for (PascalMode mode : {PascalMode::Delphi, PascalMode::ObjFpc})
      readings.push_back(inMode(reading, mode));
  return readings;
}

TEST(PascalReading, BulkAndPerLineAgreeOnRandomText) {
  // std::mt19937 yields the same sequence for a seed on every platform, and the draws use %
  // instead of a distribution, whose results differ between libraries. A round that fails
  // therefore fails again on the next run.
  std::mt19937 random(1601);
  for (const PascalReading& reading : everyReading()) {
    for (int round = 0; round < 300; ++round) {
      const std::string source = randomPascal(random, random() % 120);
      auto a = makePascalFilter(reading);
      auto b = makePascalFilter(reading);
      const std::string byLine = filterPerLine(*a, source);
      // filterMixed draws from the same generator, so how the source is divided between the two
      // paths changes from round to round along with the text. The per-line result is the
      // reference.
      ASSERT_EQ(escaped(filterMixed(*b, source, random)), escaped(byLine)) << escaped(source);
      // No byte that is not in the input, except the removed comments' blanks.
      for (char c : byLine)
        ASSERT_TRUE(c == '\r' || c == '\n' || c == ' ' || source.find(c) != std::string::npos)
            << escaped(source);
    }
  }
}

// Every byte a line keeps stands in its source column; the rest of the line
// is blanks where comments were, and it reads as the --all-comments line.
TEST(PascalReading, KeepColumnsKeepsEveryByteInItsColumn) {
  std::mt19937 random(1604);
  for (int round = 0; round < 400; ++round) {
    const std::string source = randomPascal(random, random() % 120);
    // Either nesting will do for this first pass, because the column rule does not depend on where
    // a comment ends.
    auto keep = makePascalFilter(
        inMode(kKeepColumns, random() % 2 ? PascalMode::ObjFpc : PascalMode::Delphi));
    auto all = makePascalFilter(
        inMode(kAllComments, random() % 2 ? PascalMode::ObjFpc : PascalMode::Delphi));
    const std::vector<testing::RawLine> lines = testing::rawLinesOf(source);
    std::string kept, removed;
    for (const testing::RawLine& line : lines) {
      // The line is handed over with one blank appended, so the kept text may be one byte longer
      // than the raw line, and the check below expects a blank in that extra column. The size
      // check also relies on filterLine replacing what kept held from the line before.
      keep->filterLine(line.line + ' ', kept);
      ASSERT_LE(kept.size(), line.line.size() + 1) << escaped(source);
      for (size_t j = 0; j < kept.size(); ++j) {
        const char c = j < line.line.size() ? line.line[j] : ' ';
        ASSERT_TRUE(kept[j] == c || kept[j] == ' ' || (kept[j] == '\t' && c == '\t'))
            << escaped(line.line) << " column " << j + 1;
      }
    }
    // Same modes for the comparison with --all-comments.
    keep = makePascalFilter(kKeepColumns);
    all = makePascalFilter(kAllComments);
    // Both filters read the lines from the first one on, in step, so that a comment left open or a
    // mode directive on one line acts on the next in both.
    for (const testing::RawLine& line : lines) {
      keep->filterLine(line.line + ' ', kept);
      all->filterLine(line.line + ' ', removed);
      // A removed comment is as many blanks as it had bytes in one text and a single blank in the
      // other: "{c}x" gives three blanks and x against one blank and x. Only with runs of blanks
      // collapsed can the two be equal.
      ASSERT_TRUE(sameOnceBlanksCollapsed(kept, removed))
          << escaped(kept) << " vs " << escaped(removed);
    }
  }
}

// On every vector target: the scan reads its blocks' marks itself.
TEST(PascalReading, OneStepLinesAgreeWithTheByteEventScan) {
  testing::forEachBulkTarget([] {
    // Seeded inside the callback, so that each vector target reads the same sources and a
    // difference between targets comes from the scan, not from the text.
    std::mt19937 random(1602);
    for (const PascalReading& reading : everyReading()) {
      for (int round = 0; round < 200; ++round) {
        std::string source;
        // Long usual lines between the rare ones, so that lines cross blocks.
        for (int line = random() % 30; line > 0; --line)
          source += random() % 3 ? "  x := y + 'abc'; // c\r\n"s : randomPascal(random, 6) + "\n";
        auto quick = makePascalFilter(reading);
        const std::string fast = filterBulk(*quick, source);
        PascalReading byteEvents = reading;
        // Turns off the one-step path, so that each line goes through the byte events. This slower
        // reading is the reference for the quick one, and the two must agree byte for byte.
        byteEvents.quickLines = false;
        auto plain = makePascalFilter(byteEvents);
        const std::string byEvents = filterBulk(*plain, source);
        ASSERT_EQ(escaped(fast), escaped(byEvents)) << escaped(source);
      }
    }
  });
}

// Comments closed on their line, nested or not, around markers, at every
// offset from a block's start: a string or comment that runs over the block's
// end is seen again from its line's start.
TEST(PascalReading, OneStepLinesAgreeWithTheByteEventScanOnCommentsWithinALine) {
  // Several lines turn on which opener comes first. In "{ a 'b } c' d (* e" the first quote stands
  // inside a comment and counts for nothing; the second opens a string that runs to the line's end
  // and hides the (*. In "(* { *)" the brace belongs to the other kind of comment and opens no
  // level.
  static const char* const kLines[] = {"a { b { c } d // e } f",
                                       "(* a (* b *) c // d *) e",
                                       "x (*) y // z *) w",
                                       "{$mode objfpc} { a { b } // c } d",
                                       "p := '{' ; q // r { s }",
                                       "{ a } (* b *) // c",
                                       "s := 'a // b' + 'c''d' { e } (* f *) // g",
                                       "(**) a {} b (*)*) c",
                                       "x := 'it''s' (* { *) } y { (* } z",
                                       "{ a 'b } c' d (* e",
                                       "(* a *) 'open { b } // c",
                                       "{$R+} { a } (*$I x*) (* b *) {%H-} c"};
  testing::forEachBulkTarget([] {
    for (const PascalReading& reading : everyReading()) {
      for (const char* line : kLines) {
        // With 70 offsets in a row the line's start meets all 64 positions of a block, and so does
        // each byte behind it. Fewer than 64 would leave some positions untested.
        for (size_t offset = 0; offset < 70; ++offset) {
          // With and without a CR before the LF, and far enough from the
          // end for the scan's fastest blocks.
          const std::string source = std::string(offset, 'x') + "\n" + line + "\n" + line + "\r\n" +
                                     line + " // g\r\nh := 1;\n" + std::string(130, 'y') + "\n";
          // Three copies of the line go through one filter, so a mode directive in the first copy
          // acts on the two that follow.
          auto quick = makePascalFilter(reading);
          PascalReading byteEvents = reading;
          byteEvents.quickLines = false;
          auto plain = makePascalFilter(byteEvents);
          ASSERT_EQ(escaped(filterBulk(*quick, source)), escaped(filterBulk(*plain, source)))
              << escaped(source);
        }
      }
    }
  });
}

// Every window position of the openers, closers and CRs that the marks look
// behind, up to and over the 64 bytes and the input's end, on every target.
TEST(PascalQuickLines, MarksAgreeWithTheirPlainRule) {
  // The sv suffix takes the length from the literal itself, which keeps the text behind the
  // embedded NULs. Many pairs here are split by a CR, such as "(\r*" and "{\r$", because the marks
  // must look past CRs to what stands before them.
  static const std::string_view kTexts[] = {
      "(*$R+*){$I x}{%H-}(*)a*)b}c{ d }//e/\r/f(\r*g{\r$\r\nh\0i'j''k'\r\r\n(*\r$"sv,
      "x(* y *) {z} (*$ {$ {% (*\n\n\r\r//\0\0}})*)"sv};
  testing::forEachBulkTarget([] {
    std::mt19937 random(1611);
    std::vector<std::string> texts;
    // Each text is doubled so that its last bytes also meet its first ones, and so that it is long
    // enough for windows to reach over a block's end.
    for (std::string_view text : kTexts) texts.emplace_back(std::string(text) + std::string(text));
    for (int round = 0; round < 20; ++round) texts.push_back(randomPascal(random, 40));
    for (const std::string& text : texts) {
      testing::forEachWindow(text, [](const char* from, const char* end) {
        // The same window is marked with and without comment removal, as the flag changes which
        // bytes the marks must point out.
        for (bool removeComments : {false, true}) {
          ASSERT_EQ(marksText(pascal::marksAt(from, end, removeComments)),
                    marksText(pascal::marksScalar(from, end, removeComments)))
              << escaped(std::string(from, end)) << " removeComments " << removeComments;
        }
      });
      // A failed ASSERT inside the callback returns from the callback alone. Without this check
      // the loop would go on through the remaining texts and bury the first failure under many
      // more.
      if (HasFatalFailure()) return;
    }
  });
}

// The text is a view of a string literal, which lives as long as the program, so the table can be
// copied freely. In these rows stop is either the start of a line or the end of the text, never a
// place inside a line.
struct PlainRow {
  const char* name;
  std::string_view text;
  size_t stop;   // where the first line that is not plain starts
  size_t lines;  // the LFs before it
};

std::ostream& operator<<(std::ostream& os, const PlainRow& row) {
  return os << row.name << ": " << escaped(row.text);
}

class PascalPlainLineRows : public ::testing::TestWithParam<PlainRow> {};

// A quote alone does not stop the scan: "s := 'x''y';" is passed, since nothing on the line
// depends on where the string ends. A // or an opener behind the quote does stop it, because the
// string might hide that marker. Openers behind a // in code are passed, so the 31 bytes of the
// first row are plain to their end.
TEST_P(PascalPlainLineRows, StopAtTheFirstLineThatOpensAStringOrCommentInCode) {
  const PlainRow& row = GetParam();
  testing::forEachBulkTarget([&] {
    // Set to zero for each target, so that a count left from one vector target cannot add to the
    // next.
    size_t lines = 0;
    const char* begin = row.text.data();
    const char* end = begin + row.text.size();
    EXPECT_EQ(pascal::plainLinesEnd(begin, end, lines) - begin, static_cast<ptrdiff_t>(row.stop));
    EXPECT_EQ(lines, row.lines);
  });
}

// The last rows put the deciding byte in an earlier 64-byte block than the byte it decides about,
// so the scan must carry quotes and markers from block to block. In the row that stops at 70, the
// // at byte 8 shadows the { at byte 68. A // split by a CR shadows nothing here: its line is
// handed back as not plain, though the filter itself does cut there.
INSTANTIATE_TEST_SUITE_P(
    Rows, PascalPlainLineRows,
    ::testing::Values(
        PlainRow{"OpenersBehindTheMarker", "a := b; // 'c' {d} (*e\nx := 1;\n", 31, 2},
        PlainRow{"StringAlone", "a := 1;\ns := 'x''y';\n", 21, 2},
        PlainRow{"StringBeforeAMarker", "a := 1;\ns := 'x'; // c\n", 8, 1},
        PlainRow{"StringHoldingAMarker", "s := 'http://x';\n", 0, 0},
        PlainRow{"StringHoldingAMarkerSplitByACr", "s := 'a/\r/b';\n", 0, 0},
        PlainRow{"StringBeforeABrace", "s := '{';\n", 0, 0},
        PlainRow{"MarkerBeforeAString", "x; // 'a\ny;\n", 12, 2},
        PlainRow{"ParenComment", "a := 1;\r\nb (* c *)\r\n", 9, 1},
        PlainRow{"ParenAloneIsCode", "a := f(b) * (c);\n", 17, 1},
        PlainRow{"ParenBeforeACr", "a := 1;\nb (\r* c\n", 8, 1},
        PlainRow{"BraceComment", "{ a }", 0, 0},
        PlainRow{"MarkerSplitByACrShadowsNothing", "a /\r/ { b\n", 0, 0},
        PlainRow{"OnlyTheLineOfTheMarkerIsPassed", "x // a\ny { b\n", 7, 1},
        PlainRow{"LastLineWithoutLf", "x;\ny (*", 3, 1},
        PlainRow{"OpenerAfterBlocksOfPlainLines",
                 "x := 1; // a long comment that runs on and on and on past 64 bytes\n"
                 "y := 2;\nz := {q};\n",
                 75, 2},
        PlainRow{"QuoteInAnEarlierBlockBeforeAMarker",
                 "s := 'a string so long that it runs on and on past the 64 bytes'; // c\n", 0, 0},
        PlainRow{"QuoteInAnEarlierBlockWithoutAMarker",
                 "s := 'a string so long that it runs on and on past the 64 bytes';\n", 66, 1},
        PlainRow{"MarkerInAnEarlierBlockShadowsTheOpener",
                 "x := 1; // a long comment that runs on and on past the 64 bytes 'q' {\n", 70, 1},
        PlainRow{"MarkerTwoBlocksBeforeShadowsTheOpener",
                 "x := 1; // a comment so long that it runs over two blocks of 64 bytes and then "
                 "goes on and on and on and on and on until it ends in a quote 'q' and a brace {\n",
                 158, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Every start and end, on every target, the quotes, braces, parens, CRs and
// markers met in every order and around the 64 bytes.
TEST(PascalPlainLines, VectorScanAgreesWithItsPlainRule) {
  testing::forEachBulkTarget([] {
    std::mt19937 random(1721);
    std::vector<std::string> texts;
    for (int round = 0; round < 40; ++round) {
      std::string text;
      // Grows each text to at least 200 bytes, so that starts near its front leave room for three
      // full blocks. Usual lines come in three of four passes and keep plain stretches between the
      // random pieces.
      while (text.size() < 200) {
        text += random() % 4 ? "x := y + 1; // c\r\n"s : "";
        text += randomPascal(random, random() % 8);
      }
      texts.push_back(text);
    }
    for (const std::string& text : texts) {
      const char* const begin = text.data();
      for (size_t from = 0; from < text.size(); ++from) {
        // The sizes lie just below, on and just above one block, just above two blocks, and at the
        // rest of the text. Near the text's end they are clipped, so the scans are also given
        // short ranges that end at the last byte.
        for (size_t size :
             {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{130}, text.size() - from}) {
          const char* end = begin + (from + size < text.size() ? from + size : text.size());
          // Each scan gets a counter of its own, as the number of lines passed must agree as well
          // as the place where the scan stops.
          size_t vectorLines = 0, plainLines = 0;
          const char* vectorStop = pascal::plainLinesEnd(begin + from, end, vectorLines);
          const char* plainStop = pascal::plainLinesEndScalar(begin + from, end, plainLines);
          ASSERT_EQ(vectorStop - begin, plainStop - begin)
              << escaped(std::string(begin + from, end));
          ASSERT_EQ(vectorLines, plainLines) << escaped(std::string(begin + from, end));
        }
      }
    }
  });
}

// The first source leaves two things behind, nested mode and an open comment. After the reset "{ a
// { b } c } d" must close at its first }, which leaves " c } d" behind the blank. Had the mode
// stayed, only " d" would follow it; had the comment stayed open too, the whole line would be
// gone.
TEST(PascalReading, ResetReturnsToTheStartMode) {
  auto filter = makePascalFilter(kAllComments);
  filterPerLine(*filter, "{$mode objfpc}\n{ open");
  filter->reset();
  EXPECT_EQ(filterPerLine(*filter, "{ a { b } c } d"), "  c } d\r\n");
}

// Holds a warning's place and its text as a string of its own, so it can be kept after the
// callback has returned. The defaulted comparison lets whole vectors be compared, order included.
struct Reported {
  size_t line;
  size_t column;
  std::string text;
  bool operator==(const Reported&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reported& w) {
  return os << w.line << ":" << w.column << ": " << w.text;
}

// The warnings of a Delphi run over `source`, with every line through the
// per-line path (random == null) or lines mixed between the paths.
std::vector<Reported> warningsFor(std::string_view source, std::mt19937* random = nullptr,
                                  bool literals = false, std::string* target = nullptr,
                                  std::optional<PascalMode> mode = std::nullopt) {
  // Declared before the filter, so it is destroyed after it; the warning callback holds a
  // reference to this vector.
  std::vector<Reported> warnings;
  Options options;
  options.literals = literals;
  // Left empty, the mode is unnamed and the report looks at both nestings; a warning that holds in
  // only one of them then says so in its text.
  options.pascalMode = mode;
  options.onWarning = [&](const Warning& w) { warnings.push_back({w.line, w.column, w.text}); };
  auto filter = makeFilterFor(Remover::Delphi, options);
  // The source must be filtered in full even when the caller wants only the warnings, since they
  // arrive through the callback during this call. The output is handed over only if a target is
  // given.
  const std::string written =
      random ? filterMixed(*filter, source, *random) : filterPerLine(*filter, source);
  if (target) *target = written;
  return warnings;
}

constexpr std::string_view kSilentProgram =
    "{$mode delphi}\n"
    "program silent;\n"
    "var a: integer;\n"
    "begin\n"
    "  a := 1;\n"
    "  { see http://example.org for the rule }\n"
    "  a := 2;\n"
    "  { end of rule }\n"
    "  writeln(a);\n"
    "end.\n";

TEST(PascalWarnings, NameTheCutCloserAndTheLinesItSwallows) {
  const std::vector<Reported> expected = {
      {6, 14, "'//' inside a { } comment cuts its closer"},
      {7, 1, "follows from line 6, column 14: '//' inside a { } comment cuts its closer"}};
  EXPECT_EQ(warningsFor(kSilentProgram), expected);
}

struct WarningRow {
  const char* name;
  std::string source;
  std::vector<Reported> warnings;
  std::optional<PascalMode> mode = std::nullopt;  // --pascal-mode, if given
};

std::ostream& operator<<(std::ostream& os, const WarningRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class PascalWarningRows : public ::testing::TestWithParam<WarningRow> {};

// Each row runs twice, first line by line and then in a mix of both paths, and must give the same
// warnings in the same order.
TEST_P(PascalWarningRows, ReportWhereTheCompilerReadsTheDefaultOutputDifferently) {
  EXPECT_EQ(warningsFor(GetParam().source, nullptr, false, nullptr, GetParam().mode),
            GetParam().warnings);
  // The seed decides only how the source is divided between the paths; the row's text and its
  // expected warnings do not depend on it.
  std::mt19937 random(534);
  EXPECT_EQ(warningsFor(GetParam().source, &random, false, nullptr, GetParam().mode),
            GetParam().warnings);
}

// Free Pascal builds a file without {$mode} in the mode its configuration
// names, where comments nest; Delphi builds it where they do not.
constexpr std::string_view kNestedCloserCut = "{ outer { inner } // still comment }\nx := 1;";
// In "{ outer { inner } // still comment }" the // stands at column 19. Read flat, the comment has
// ended at column 17 and the // is a real one, so cutting there loses nothing. Read nested, the
// cut takes the outer closer and the next line is swallowed.
constexpr std::string_view kCutCloser = "'//' inside a { } comment cuts its closer";
// Added to a warning that holds in the nested modes alone, when neither the caller nor a directive
// in the file has settled the mode. The rows that name a mode expect the same warning without it.
constexpr std::string_view kWhereNested = " (in the modes where comments nest: fpc, objfpc)";

// Appends the parts one by one, because two string_views cannot be added with +. The parts are
// read only during the call, so temporaries may be passed.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PascalWarningRows,
    ::testing::Values(
        WarningRow{"QuotedString",
                   "Write('http://x');",
                   {{1, 13, "'//' inside a quoted string cuts the line here"}}},
        WarningRow{"ParenComment",
                   "(* a // b *) x := 1;",
                   {{1, 6, "'//' inside a (* *) comment cuts its closer"}}},
        WarningRow{
            "Directive",
            "{$define D := //}\nx := 1;\n{ } y := 2;",
            {{1, 15, "'//' inside a directive cuts its closer"},
             {2, 1, "follows from line 1, column 15: '//' inside a directive cuts its closer"},
             {3, 1, "follows from line 1, column 15: '//' inside a directive cuts its closer"}}},
        WarningRow{"IdeMarker",
                   "{%region // x} y;",
                   {{1, 10, "'//' inside an IDE marker cuts its closer"}}},
        WarningRow{"NestedCloserCut",
                   "{$mode objfpc}\n{ a { b // c } d } e;",
                   {{2, 9, "'//' inside a { } comment cuts its closer"}}},
        WarningRow{"NoneInsideACommentClosedLater",
                   "x := 1; { see\n http://x and more\n} y := 2; // c",
                   {}},
        WarningRow{"NoneForCommentsTheDefaultAlsoCuts", "x := 1; // a 'b' { c", {}},
        WarningRow{
            "NoModeNamedReportsWhatBreaksWhereCommentsNest",
            std::string(kNestedCloserCut),
            {{1, 19, joined({kCutCloser, kWhereNested})},
             {2, 1, joined({"follows from line 1, column 19: ", kCutCloser, kWhereNested})}}},
        WarningRow{
            "DelphiModeNamedReadsNoNesting", std::string(kNestedCloserCut), {}, PascalMode::Delphi},
        WarningRow{"FpcModeNamedReadsNesting",
                   std::string(kNestedCloserCut),
                   {{1, 19, std::string(kCutCloser)},
                    {2, 1, joined({"follows from line 1, column 19: ", kCutCloser})}},
                   PascalMode::Fpc},
        // Line 3 lies inside the comment the cut on line 2 left open: its
        // own cut changes nothing, and line 4 follows from line 2.
        WarningRow{
            "FollowsFromTheCutThatLeftTheCommentOpen",
            "program p;\n{ a brace comment with // inside }\n(* star comment // too *)\nbegin",
            {{2, 24, std::string(kCutCloser)},
             {4, 1, joined({"follows from line 2, column 24: ", kCutCloser})}},
            PascalMode::Delphi},
        WarningRow{"ACutAfterTheReadingsMeetAgainIsNamed",
                   "{ a // b }\nx := 1; }\n{ c // d }\ny := 2;",
                   {{1, 5, std::string(kCutCloser)},
                    {2, 1, joined({"follows from line 1, column 5: ", kCutCloser})},
                    {3, 5, std::string(kCutCloser)},
                    {4, 1, joined({"follows from line 3, column 5: ", kCutCloser})}},
                   PascalMode::Delphi},
        WarningRow{"ModeDirectiveEndsTheDoubt",
                   "{$mode objfpc}\n" + std::string(kNestedCloserCut),
                   {{2, 19, std::string(kCutCloser)},
                    {3, 1, joined({"follows from line 2, column 19: ", kCutCloser})}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PascalWarnings, BulkAndPerLineReportTheSameAndWriteWhatIsAsked) {
  std::mt19937 random(1603);
  for (int round = 0; round < 300; ++round) {
    const std::string source = randomPascal(random, random() % 100);
    for (bool literals : {false, true}) {
      std::string target;
      // The per-line run is made with the same literals setting, so the comparison covers both
      // kinds of output the report can write.
      const std::vector<Reported> byLine = warningsFor(source, nullptr, literals);
      ASSERT_EQ(warningsFor(source, &random, literals, &target), byLine) << escaped(source);
      // The report must not change what is written. Its output is held against a filter that runs
      // without a report: the literals reading if that was asked for, otherwise the default
      // remover.
      auto plain = literals ? std::unique_ptr<LineFilter>(makePascalFilter(kLiterals))
                            : makeLineFilter(Remover::Delphi);
      ASSERT_EQ(escaped(target), escaped(filterPerLine(*plain, source))) << escaped(source);
    }
  }
}

// Mostly the lines of real code, a random one now and then: long quiet
// stretches between the lines where the readings may part.
std::string mostlyUsualPascal(std::mt19937& random, size_t lines) {
  static const std::string_view kUsual[] = {
      "  x := y + 1; // add\r\n", "  s := 'abc';\r\n", "  { a comment }\r\n",
      "  f(a, b); (* call *)\n",  "begin\n",           "  // only a comment\n"};
  // Seven of eight picks are usual lines. A random pick may hold line ends of its own, so the text
  // can have more lines than asked for. It ends in an LF unless the number asked for is zero.
  std::string text;
  for (size_t line = 0; line < lines; ++line)
    text += random() % 8 ? std::string(kUsual[random() % std::size(kUsual)])
                         : randomPascal(random, random() % 10) + "\n";
  return text;
}

// What a reading that notes causes leaves behind a bulk call.
struct Surveyed {
  std::vector<Cause> causes;
  bool hidden;
  bool unnoted;
  PascalStanding standing;
};

void expectSameSurvey(const Surveyed& a, const Surveyed& b, const std::string& where) {
  // Sizes are compared first, since the loop below indexes both vectors by the size of the first.
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(a.causes.size(), b.causes.size()) << where;
  for (size_t k = 0; k < a.causes.size(); ++k) {
    ASSERT_EQ(a.causes[k].line, b.causes[k].line) << where;
    ASSERT_EQ(a.causes[k].column, b.causes[k].column) << where;
    ASSERT_EQ(a.causes[k].text, b.causes[k].text) << where;
  }
  ASSERT_EQ(a.hidden, b.hidden) << where;
  ASSERT_EQ(a.unnoted, b.unnoted) << where;
  ASSERT_TRUE(a.standing == b.standing) << where;
}

// The survey notes what the reading notes, lines apart from reading them,
// and stands where it stands, on every target and in either nesting.
TEST(PascalReading, SurveyNotesWhatTheReadingNotesAndStandsWhereItStands) {
  testing::forEachBulkTarget([] {
    std::mt19937 random(1723);
    for (PascalMode mode : {PascalMode::Delphi, PascalMode::ObjFpc}) {
      // Comments are removed and columns are not kept. The same reading is given to both filters,
      // so any difference comes from surveying instead of reading.
      const PascalReading reading{mode, true, false, true};
      for (int round = 0; round < 150; ++round) {
        std::string source = round % 2 ? randomPascal(random, random() % 80) + "\n"
                                       : mostlyUsualPascal(random, random() % 40);
        if (round % 3 == 0 && !source.empty()) source.pop_back();  // a last line without LF
        // In groups of lines, as the report gives them.
        auto read = makePascalFilter(reading);
        auto surveyed = makePascalFilter(reading);
        read->noteCauses(true);
        surveyed->noteCauses(true);
        // The casts reach a second interface of the same objects and give null where a filter does
        // not have it, which is checked before use. The unique pointers still own the filters, so
        // these must not be deleted.
        auto* readPlace = dynamic_cast<PascalPlace*>(read.get());
        auto* surveyPlace = dynamic_cast<PascalPlace*>(surveyed.get());
        ASSERT_TRUE(readPlace && surveyPlace);
        // One buffer sized for the whole source serves each group, since no group is longer than
        // the source.
        std::vector<char> scratch(maxBulkOutput(source.size()));
        for (size_t begin = 0; begin < source.size();) {
          size_t end = begin;
          // Takes one to six lines. Where the last line has no LF, find gives npos; the minimum
          // with size - 1, plus 1, then makes end the source's size. For "a;\nb" that is min(npos,
          // 3) + 1 = 4. At least one line is taken each time, so the outer loop always moves on.
          for (int lines = 1 + random() % 6; lines > 0 && end < source.size(); --lines)
            end = std::min(source.find('\n', end), source.size() - 1) + 1;
          const std::string group = source.substr(begin, end - begin);
          const std::string output = filterBulk(*read, group);
          const size_t lines = surveyPlace->surveyLines(group, scratch.data());
          const std::string where = escaped(source) + " at " + std::to_string(begin);
          // The reading ends each output line with an LF, also a last one that had none in the
          // source, so counting LFs in its output gives the number of lines the survey must
          // return.
          ASSERT_EQ(lines, static_cast<size_t>(std::count(output.begin(), output.end(), '\n')))
              << where;
          // Both filters are asked after every group and not just at the end, so a difference
          // shows at the group that causes it. The elements of a braced list are evaluated from
          // left to right, which makes the calls come in the same order on both sides.
          expectSameSurvey(
              {read->takeCauses(), readPlace->takeHiddenMarkers(),
               readPlace->takeUnnotedMarkers(), readPlace->standing()},
              {surveyed->takeCauses(), surveyPlace->takeHiddenMarkers(),
               surveyPlace->takeUnnotedMarkers(), surveyPlace->standing()},
              where);
          begin = end;
        }
      }
    }
  });
}

// A file that names its mode reads alike in both nestings from there on: what
// is reported without --pascal-mode is what the named mode reports, and a
// line before the directive that only one nesting breaks still says which.
TEST(PascalWarnings, AModeTheFileNamesEndsTheDoubt) {
  std::mt19937 random(1729);
  for (int round = 0; round < 200; ++round) {
    const std::string body =
        round % 2 ? mostlyUsualPascal(random, random() % 40) : randomPascal(random, random() % 100);
    const std::string source = "{$mode objfpc}\n" + body;
    // The second run names Delphi, the flat mode, but the directive on the first line switches to
    // nesting before any other text is read. Both runs must therefore report what the nested
    // reading finds, without the note about modes.
    ASSERT_EQ(warningsFor(source, &random),
              warningsFor(source, nullptr, false, nullptr, PascalMode::Delphi))
        << escaped(source);
  }
  const std::string doubted = std::string(kNestedCloserCut) + "\n}\n{$mode objfpc}\ny := 2;";
  const std::vector<Reported> expected = {
      {1, 19, joined({kCutCloser, kWhereNested})},
      {2, 1, joined({"follows from line 1, column 19: ", kCutCloser, kWhereNested})},
      {3, 1, joined({"follows from line 1, column 19: ", kCutCloser, kWhereNested})}};
  EXPECT_EQ(warningsFor(doubted, &random), expected);
}

// Sections of every size, each read the default way only where the survey
// says the readings may part, report and write what the per-line path does,
// which holds every line against the other.
TEST(PascalWarnings, SectionsReadTheDefaultOutputOnlyWhereItMayReadDifferently) {
  std::mt19937 random(1725);
  std::vector<std::pair<PascalMode, std::string>> sources = {
      // A "//" inside a nested comment that does not close on its line: the
      // readings part, then stand alike again two lines on.
      {PascalMode::ObjFpc, "x;\n{ a // {\n}\n}\nb }\ny;\nz;\n"},
      // A NUL inside a comment: the default output loses its closer.
      {PascalMode::Delphi, "a;\nb { c\0 d } e;\nf;\ng;\n"s},
      // The same on a line of its own, and a cut behind it in a marker that
      // only the default output's reading takes for a comment.
      {PascalMode::Delphi, "\0\n\n{\0}\n{%//\n\n\n\n/"s},
      {PascalMode::ObjFpc, "\0\n\n{\0}\n{%//\n\n\n\n/"s},
      // A "//" in a nested comment open past its line parts the readings
      // with no cause to say so; a cut one line on follows from it, and one
      // after the readings meet again is its own.
      {PascalMode::ObjFpc, "x;\n{ a // {\n}\n{ b // c }\n}\ny;\n"},
      {PascalMode::ObjFpc, "x;\n{ a // {\n}\n}\nWrite('//');\ny;\n"},
      {PascalMode::Delphi, "a;\nb;\nWrite('http://x');\nc;\n(* d // e *) f;\ng;\n"},
      {PascalMode::Delphi, "x := 1; { see\n http://x and more\n} y := 2; // c\nz;\n"},
      {PascalMode::Delphi, "{$define D := //}\nx := 1;\n{ } y := 2;\nw;\n"},
      {PascalMode::Delphi, "{$mode objfpc}\n{ a { b }\nc;\n}\nd // { e\nf;\n"},
      // Cuts inside the comment an earlier cut left open, and one after the
      // readings meet again.
      {PascalMode::Delphi, "a;\n{ b // c }\n(* d // e *)\n{ f // g }\nh;\n}\n{ i // j }\nk;\n"},
  };
  // The modes alternate, and two of three sources are mostly usual lines, which leaves long
  // stretches where the readings agree; the third is dense random text.
  for (int round = 0; round < 120; ++round) {
    const PascalMode mode = round % 2 ? PascalMode::ObjFpc : PascalMode::Delphi;
    sources.emplace_back(mode, round % 3 ? mostlyUsualPascal(random, random() % 60)
                                         : randomPascal(random, random() % 100) + "\n");
  }
  for (const auto& [mode, source] : sources) {
    // Builds a report around the default remover with the warnings going to the given vector. The
    // callback lives on in the returned filter after this lambda has returned; that works because
    // warnings refers to the caller's vector, which must outlive the filter.
    const auto report = [&, mode = mode](std::vector<Reported>& warnings, size_t sectionBytes,
                                         bool inSections = true) {
      return makePascalReport(
          makeLineFilter(Remover::Delphi), nullptr, mode,
          [&](const Warning& w) {
            warnings.push_back({w.line, w.column, w.text});
          },
          inSections, false, sectionBytes);
    };
    std::vector<Reported> everyLine;
    const std::string expected = filterPerLine(*report(everyLine, kReportSectionBytes), source);
    // Checks the reference itself first: with the report around it, the default remover must write
    // what it writes alone.
    ASSERT_EQ(escaped(expected), escaped(filterPerLine(*makeLineFilter(Remover::Delphi), source)));
    // The sizes run from less than a line to several lines, so section ends fall at many places
    // relative to the cuts and to the comments they leave open. Neither the output nor the
    // warnings may depend on that.
    for (size_t sectionBytes : {1, 9, 40, 200}) {
      std::vector<Reported> warnings;
      const std::string where = escaped(source) + " in sections of " + std::to_string(sectionBytes);
      ASSERT_EQ(escaped(filterMixed(*report(warnings, sectionBytes), source, random)),
                escaped(expected))
          << where;
      ASSERT_EQ(warnings, everyLine) << where;
    }
    // Whole pieces, each reading beside the other, and the whole source as
    // one such piece.
    std::vector<Reported> warnings;
    ASSERT_EQ(escaped(filterMixed(*report(warnings, kReportSectionBytes, false), source, random)),
              escaped(expected));
    ASSERT_EQ(warnings, everyLine) << escaped(source) << " in whole pieces";
    // The next report appends to the same vector, so the warnings of the run before must go first.
    warnings.clear();
    ASSERT_EQ(escaped(filterBulk(*report(warnings, kReportSectionBytes, false), source)),
              escaped(expected));
    ASSERT_EQ(warnings, everyLine) << escaped(source) << " in one whole piece";
  }
}

// A piece large enough for the side thread: the default output is made
// there while the source is surveyed here.
TEST(PascalWarnings, TwoThreadsReportAndWriteAsOne) {
  std::mt19937 random(1727);
  // With 12000 picks the source spans many of the 4096-byte sections requested below.
  const std::string source = mostlyUsualPascal(random, 12000);
  std::vector<Reported> byLine, inBulk;
  // The callback pushes into a plain vector without a lock, so a report that uses two threads must
  // not call it from both at once.
  const auto report = [&](std::vector<Reported>& warnings, bool twoThreads) {
    return makePascalReport(
        makeLineFilter(Remover::Delphi), nullptr, PascalMode::ObjFpc,
        [&](const Warning& w) {
          warnings.push_back({w.line, w.column, w.text});
        },
        true, twoThreads, 4096);
  };
  // The reference is made line by line with the second thread turned off, and its warnings are
  // gathered in source order.
  const std::string expected = filterPerLine(*report(byLine, false), source);
  ASSERT_EQ(escaped(filterBulk(*report(inBulk, true), source)), escaped(expected));
  // Without this, two empty lists would count as equal and the comparison below would show
  // nothing.
  ASSERT_FALSE(byLine.empty());
  ASSERT_EQ(inBulk, byLine);
}

// A line of more than a MiB goes through the default remover twice instead of
// holding its output beside both readings: what is reported and written
// stays that of the report that holds it.
TEST(PascalWarnings, LongLinesReportAndWriteAsTheOthers) {
  std::mt19937 random(2417);
  // 3 << 19 is 1572864 bytes, one and a half MiB, so each line that holds the pad is over the
  // limit. The up to 63 extra bytes change where the text behind the pad falls within a 64-byte
  // block.
  const std::string pad((size_t{3} << 19) + random() % 64, 'x');
  for (int round = 0; round < 4; ++round) {
    std::string source;
    // About half of the lines put a { right behind the pad, so that a comment opens at the far end
    // of a long line and the random text after it, and perhaps the next line, is read inside it.
    for (int line = 0; line < 3; ++line)
      source += randomPascal(random, random() % 12) + (random() % 2 ? pad : " " + pad + "{") +
                randomPascal(random, random() % 12) + "\n";
    std::vector<Reported> held;
    // Built directly and not through the options, with the sections turned off, this report serves
    // as the reference for both runs below.
    auto holding = makePascalReport(
        makeLineFilter(Remover::Delphi), nullptr, PascalMode::Delphi,
        [&](const Warning& w) {
          held.push_back({w.line, w.column, w.text});
        },
        false);
    const std::string heldTarget = filterPerLine(*holding, source);
    std::string target;
    ASSERT_EQ(warningsFor(source, nullptr, false, &target, PascalMode::Delphi), held) << round;
    // Compares with == inside ASSERT_TRUE, as ASSERT_EQ would print both texts on a failure, and
    // each is several MiB long.
    ASSERT_TRUE(target == heldTarget) << round;
    // The same source once more, now mixed between the bulk and the per-line path. warningsFor
    // assigns the target anew, so nothing of the first run is left in it.
    ASSERT_EQ(warningsFor(source, &random, false, &target, PascalMode::Delphi), held) << round;
    ASSERT_TRUE(target == heldTarget) << round;
  }
}

class PascalConvert : public testing::TempDirTest {};

TEST_F(PascalConvert, OptionsChooseTheReadingAndItsStartMode) {
  // The byte 0x1a is Ctrl-Z, the old DOS mark for the end of a text file. The expected outputs
  // hold one line only: what stands from that byte on is not converted.
  writeFile("unit.pas", "{ a { b } c } x; // d\r\n\x1a{ z }\r\n");
  Options options;
  options.allComments = true;
  options.pascalMode = PascalMode::ObjFpc;
  ASSERT_EQ(mcuclean::convert(Remover::Delphi, path("unit.pas"), path("out"), options).result,
            RunResult::Done);
  EXPECT_EQ(escaped(readFile("out")), escaped("  x; \r\n"));
  // The same file with the other nesting and with columns kept. Read flat, the comment ends at the
  // first }, which is its 9th byte, so 9 blanks and the source's own space stand before the c. The
  // output replaces that of the first run.
  options.pascalMode = PascalMode::Delphi;
  options.keepColumns = true;
  mcuclean::convert(Remover::Delphi, path("unit.pas"), path("out"), options);
  EXPECT_EQ(escaped(readFile("out")), escaped("          c } x; \r\n"));
}

// A name that is not known gives nullopt and not some default mode, so the caller can tell it from
// a valid choice. The whole name has to match: "delphiunicode" is not taken for Delphi.
TEST(PascalModes, NamesInAnyCase) {
  EXPECT_EQ(pascalModeNamed("ObjFPC"), PascalMode::ObjFpc);
  EXPECT_EQ(pascalModeNamed("macpas"), PascalMode::MacPas);
  EXPECT_EQ(pascalModeNamed("delphiunicode"), std::nullopt);
  EXPECT_EQ(pascalModeNamed(""), std::nullopt);
}

}  // namespace
}  // namespace mcuclean
