/*
 * Checks that comments are cut the same way on both routes a filter offers: filterLine, which gets
 * one line without its line end, and the bulk route, which gets raw bytes with CRs and LFs still
 * in them. Hand-written rows fix the expected text for both routes. After that the per-line route
 * and a plain loop serve as the reference, and the bulk targets are compared with them on edge
 * cases and on seeded random text. The marker scan below the filters is tested in its two line
 * shapes, and a last test covers the guard that narrows the set of targets.
 */
#include "strip/filters.h"

#include <random>
#include <tuple>

#include "strip/bulk_paths.h"
#include "strip/line_shape.h"
#include "strip/marker_scan.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using namespace std::string_literals;

// The line has neither its line end nor the blank that filterOne appends. The output shows that
// blank wherever the line was not cut, so "abc" gives "abc " but ";abc" gives nothing. The CR LF
// of the bulk route is added by its test.
struct FilterCase {
  const char* name;
  Remover remover;
  std::string line;
  std::string output;
};

std::string filterOne(Remover remover, const std::string& line) {
  auto filter = makeLineFilter(remover);
  // Old content shows whether filterLine replaces the buffer. A filter that appended, or left the
  // buffer alone for a line such as ";", would return "stale" in its result.
  std::string buffer = "stale";
  filter->filterLine(line + " ", buffer);
  return buffer;
}

// The bulk path of a fresh filter over raw lines, as the output file receives it.
std::string filterBulk(Remover remover, std::string_view raw) {
  auto filter = makeLineFilter(remover);
  return testing::filterBulk(*filter, raw);
}

class LineCommentFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LineCommentFilter, CutsAtTheFirstMarker) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(escaped(filterOne(c.remover, c.line)), escaped(c.output)) << escaped(c.line);
}

TEST_P(LineCommentFilter, BulkPathGivesTheSameLineWithCrLf) {
  const FilterCase& c = GetParam();
  testing::forEachBulkTarget([&] {
    // All four ends must give the same output with one CR LF. A CR without LF does not end a line,
    // it is dropped from the last piece, which counts as a line even without LF.
    for (const char* end : {"\n", "\r\n", "\r", ""}) {
      if (c.line.empty() && *end == '\0') continue;  // no bytes, no line
      EXPECT_EQ(escaped(filterBulk(c.remover, c.line + end)), escaped(c.output + "\r\n"))
          << escaped(c.line) << " line end " << escaped(end);
    }
  });
}

constexpr Remover A51 = Remover::A51;
constexpr Remover Delphi = Remover::Delphi;

// The filters know no syntax: a marker inside a string or a brace comment still cuts, so DB ';'
// gives DB '. A NUL ends the line like a marker, with no blank after it: "a/\0/b" gives "a/". Such
// rows need the s suffix, as a plain literal would stop at the NUL. In the last row 63 letters put
// the slashes at offsets 63 and 64, on both sides of a 64-byte edge.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineCommentFilter,
    ::testing::Values(FilterCase{"a51_empty", A51, "", " "},
                      FilterCase{"delphi_empty", Delphi, "", " "},
                      FilterCase{"a51_blanks", A51, "  ", "   "},
                      FilterCase{"delphi_blanks", Delphi, "  ", "   "},
                      FilterCase{"a51_plain", A51, "abc", "abc "},
                      FilterCase{"a51_instruction", A51, "MOV A,#01H ; load", "MOV A,#01H "},
                      FilterCase{"a51_marker_first", A51, ";abc", ""},
                      FilterCase{"a51_marker_only", A51, ";", ""},
                      FilterCase{"a51_first_of_several", A51, "a;b;c", "a"},
                      FilterCase{"a51_tab_kept", A51, "\t;x", "\t"},
                      FilterCase{"a51_in_quotes", A51, "DB ';'", "DB '"},
                      FilterCase{"a51_slashes_are_text", A51, "a//b", "a//b "},
                      FilterCase{"a51_full_width_semicolon", A51,
                                 "a\xa3\xbb"
                                 "b",
                                 "a\xa3\xbb"
                                 "b "},
                      FilterCase{"a51_gbk", A51, "\xd6\xd0\xce\xc4;\xd7\xa2\xca\xcd",
                                 "\xd6\xd0\xce\xc4"},
                      FilterCase{"delphi_comment", Delphi, "x // y", "x "},
                      FilterCase{"delphi_marker_only", Delphi, "//", ""},
                      FilterCase{"delphi_marker_last", Delphi, "x//", "x"},
                      FilterCase{"delphi_single_slash", Delphi, "/", "/ "},
                      FilterCase{"delphi_split_slashes", Delphi, "a/ /b", "a/ /b "},
                      FilterCase{"delphi_three_slashes", Delphi, "a///b", "a"},
                      FilterCase{"delphi_semicolon_is_text", Delphi, "a;b", "a;b "},
                      FilterCase{"delphi_brace", Delphi, "{ note }", "{ note } "},
                      FilterCase{"delphi_paren_star", Delphi, "(* x *) y", "(* x *) y "},
                      FilterCase{"delphi_slashes_in_brace", Delphi, "{ a // b }", "{ a "},
                      FilterCase{"delphi_in_string", Delphi, "s := 'a//b';", "s := 'a"},
                      FilterCase{"a51_nul", A51, "ab\0cd"s, "ab"},
                      FilterCase{"delphi_nul", Delphi, "ab\0cd"s, "ab"},
                      FilterCase{"a51_nul_before_marker", A51, "a\0b;c"s, "a"},
                      FilterCase{"delphi_nul_after_marker", Delphi, "a//b\0c"s, "a"},
                      FilterCase{"delphi_nul_between_slashes", Delphi, "a/\0/b"s, "a/"},
                      FilterCase{"a51_long_marker_late", A51, std::string(5000, 'x') + ";c",
                                 std::string(5000, 'x')},
                      FilterCase{"delphi_long_no_marker", Delphi, std::string(5000, 'a') + "/",
                                 std::string(5000, 'a') + "/ "},
                      FilterCase{"delphi_marker_across_block_edge", Delphi,
                                 std::string(63, 'a') + "//x", std::string(63, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

// CRs are not part of a line, so a marker split by them is still a marker.
TEST(LineCommentFilterBulk, MarkerSplitByCrStillCuts) {
  // Without its CRs the first input reads a//b and is cut to a. The second reads a/b/, where the
  // slashes stay apart, so the line is kept whole with its blank. In the third, a line made of CRs
  // alone is an empty line and comes out as one blank.
  testing::forEachBulkTarget([] {
    EXPECT_EQ(escaped(filterBulk(Delphi, "a/\r/b\r\n")), escaped("a\r\n"));
    EXPECT_EQ(escaped(filterBulk(Delphi, "a/\r\rb/\r\n")), escaped("a/b/ \r\n"));
    EXPECT_EQ(escaped(filterBulk(A51, "a\r;b\n\r\r\n")), escaped("a\r\n \r\n"));
    EXPECT_EQ(escaped(filterBulk(Delphi, "a/\r")), escaped("a/ \r\n"));
  });
}

// There is no expected output here, because the same text goes to all three removers and the
// per-line route supplies the answer for each.
struct BulkCase {
  const char* name;
  std::string raw;
};

std::string removerName(Remover remover) {
  switch (remover) {
    case Remover::A51:
      return "a51";
    case Remover::Delphi:
      return "delphi";
    case Remover::Cpp:
      return "cpp";
  }
  // Reached only by a value outside the three cases. The result also becomes part of test names,
  // where gtest accepts just letters, digits and underscores.
  return "?";
}

// The bulk contract all three filters keep: raw holds whole lines ending in LF,
// CRs still in them, and may end in a last piece without LF, which is a line
// all the same. Each line comes out as filterLine gives it, followed by CR LF,
// and the plain loop says the same.
class BulkContract : public ::testing::TestWithParam<std::tuple<Remover, BulkCase>> {};

TEST_P(BulkContract, EveryTargetGivesThePerLineOutput) {
  const auto& [remover, c] = GetParam();
  auto perLine = makeLineFilter(remover);
  const std::string expected = testing::filterPerLine(*perLine, c.raw);
  // Carries an open block comment from one plainBulk call to the next, so it has to start as false
  // for each new text.
  bool inside = false;
  EXPECT_EQ(escaped(testing::plainBulk(remover, c.raw, inside)), escaped(expected))
      << "plain loop over " << escaped(c.raw);
  testing::forEachBulkTarget(
      [&] { EXPECT_EQ(escaped(filterBulk(remover, c.raw)), escaped(expected)) << escaped(c.raw); });
}

// Longer than a 64-byte block, so whatever follows it in a row lies in a later block than the
// start of the line.
const std::string kLong(100, 'x');

// Each of the 12 texts runs with each of the 3 removers, 36 tests in all, so a text made for one
// marker also shows that the other filters treat it by their own rules. The explicit length 7
// keeps the NUL inside its text and takes in the literal's closing NUL too.
INSTANTIATE_TEST_SUITE_P(
    Raw, BulkContract,
    ::testing::Combine(
        ::testing::Values(A51, Delphi, Remover::Cpp),
        ::testing::Values(
            BulkCase{"empty", ""}, BulkCase{"lf_lines", "a;b//c/*d\ne*/f\n\n"},
            BulkCase{"crlf_lines", "a;b\r\nc//d\r\n/*e*/\r\n"},
            BulkCase{"last_piece_without_lf", "x\ny;z//w"}, BulkCase{"last_piece_is_a_cr", "x\n\r"},
            BulkCase{"last_piece_ends_in_marker_start", "x\ny/"},
            BulkCase{"last_piece_marker_split_by_cr", "x\ny/\r/z;\r"},
            BulkCase{"last_piece_long", kLong + "\n" + kLong + "/*" + kLong + ";" + kLong},
            BulkCase{"last_piece_after_open_block", "/* a\nb */ c; d"},
            BulkCase{"cr_inside_lines", "a\rb;\r\rc\n\r\r\n"},
            BulkCase{"nul_in_last_piece", std::string("ab\0c;d", 7)},
            BulkCase{"line_across_block_edge", kLong + "//;" + kLong + "\n" + kLong + "\r\n"})),
    [](const auto& info) {
      // Both parts are needed to keep the names unique, as in cpp_lf_lines.
      return removerName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// Random text over the bytes that matter, every vector target against the plain
// loop, and the plain loop against the per-line path. The C/C++ filter gets the
// text in several calls, so its block state crosses from call to call.
// Text over the bytes that matter to the bulk paths, with short and long
// lines alike, so that markers, CRs and NULs fall on every block edge.
std::string randomRaw(std::mt19937& random) {
  // The s suffix keeps all ten bytes. Without it the string would end at the NUL and lose the tab,
  // the star and 0xd6 as well.
  const std::string alphabet = "ab ;/\r\0\t*\xd6"s;
  // Between 2 and 201, drawn once per text: one byte in lfOdds is an LF on average, so a text has
  // either mostly short or mostly long lines.
  const unsigned lfOdds = 2 + random() % 200;
  std::string raw;
  // From 0 to 2999 bytes, so the empty text can turn up too. Nothing forces an LF at the end,
  // which leaves a last piece without one in many texts.
  const int length = random() % 3000;
  for (int k = 0; k < length; ++k)
    raw += random() % lfOdds == 0 ? '\n' : alphabet[random() % alphabet.size()];
  return raw;
}

TEST(BulkPaths, AgreeWithThePlainLoopOnRandomText) {
  // The seed is fixed, so each run sees the same texts and a failure can be repeated.
  std::mt19937 random(20261216);
  for (Remover remover : {A51, Delphi, Remover::Cpp}) {
    SCOPED_TRACE(removerName(remover));
    for (int round = 0; round < 300; ++round) {
      const std::string raw = randomRaw(random);
      // Finds the last LF at or before a random position. The split must fall right after an LF,
      // because a bulk call takes a last piece without LF as a whole line and a cut inside a line
      // would yield two. For "a\nb\nc" and position 2 the LF is at 1, so the calls get "a\n" and
      // "b\nc". With no LF found, the first call gets nothing and the second gets everything.
      const size_t cut = raw.rfind('\n', random() % (raw.size() + 1));
      const size_t firstCall = cut == std::string::npos ? 0 : cut + 1;

      auto perLine = makeLineFilter(remover);
      // The reference takes the text in one go, while the plain loop and the targets below take it
      // in two calls, so any state lost between calls shows as a difference.
      const std::string expected = testing::filterPerLine(*perLine, raw);
      bool inside = false;
      std::string plain = testing::plainBulk(remover, raw.substr(0, firstCall), inside);
      plain += testing::plainBulk(remover, raw.substr(firstCall), inside);
      ASSERT_EQ(escaped(plain), escaped(expected)) << "plain loop over " << escaped(raw);
      testing::forEachBulkTarget([&] {
        // One filter serves both calls, as it must remember a block comment left open by the
        // first. Each target starts with a new one.
        auto filter = makeLineFilter(remover);
        std::string bulk = testing::filterBulk(*filter, raw.substr(0, firstCall));
        bulk += testing::filterBulk(*filter, raw.substr(firstCall));
        ASSERT_EQ(escaped(bulk), escaped(plain)) << escaped(raw);
      });
      // A failed ASSERT inside the lambda leaves only the lambda. This check stops the remaining
      // rounds, which would otherwise go on after the first difference.
      if (HasFatalFailure()) return;
    }
  }
}

// The marker scan in either shape, and its plain loop.
std::string scanInShape(Remover remover, std::string_view raw, LineShape shape) {
  // The buffer has the largest size the output may need. 0xee occurs in none of the texts used
  // here, so a byte that is counted in the returned end but was never written shows up in the
  // comparison.
  std::string out(maxBulkOutput(raw.size()), '\xee');
  // The scan returns the position after its last output byte, from which the length follows. Pass
  // only A51 or Delphi: any other remover would be scanned for the Delphi marker.
  const char* end = remover == A51 ? bulk::a51ScanLines(raw, out.data(), shape)
                                   : bulk::delphiScanLines(raw, out.data(), shape);
  out.resize(end - out.data());
  return out;
}
std::string plainInShape(Remover remover, std::string_view raw, LineShape shape) {
  std::string out(maxBulkOutput(raw.size()), '\xee');
  // The plain loop gets its marker as text and serves both removers with the same code, which
  // makes it the reference for the two scans above.
  out.resize(bulk::plainMarkerLines(remover == A51 ? ";" : "//", raw, out.data(), shape) -
             out.data());
  return out;
}

// The quote-aware readings send their lines without quotes through the
// marker scan in their own shape: no space appended, and a NUL is a byte like
// any other.
struct ShapedCase {
  const char* name;
  Remover remover;
  std::string raw;
  // Holds the CR LF of each line itself, unlike the output of a FilterCase.
  std::string output;
};

// gtest uses this to print the parameter of a failed test, so control bytes and NULs in the text
// appear escaped.
std::ostream& operator<<(std::ostream& os, const ShapedCase& c) {
  return os << c.name << ": " << escaped(c.raw);
}

class QuoteAwareMarkerScan : public ::testing::TestWithParam<ShapedCase> {};

TEST_P(QuoteAwareMarkerScan, AppendsNoSpaceAndKeepsNuls) {
  const ShapedCase& c = GetParam();
  EXPECT_EQ(escaped(plainInShape(c.remover, c.raw, kQuoteAwareShape)), escaped(c.output))
      << "plain loop over " << escaped(c.raw);
  testing::forEachBulkTarget([&] {
    EXPECT_EQ(escaped(scanInShape(c.remover, c.raw, kQuoteAwareShape)), escaped(c.output))
        << escaped(c.raw);
  });
}

// With no blank appended, a line that is only a marker and an empty line both come out as a bare
// CR LF. A NUL no longer ends the line: "a\0b;c" gives "a\0b". It still keeps slashes apart, so
// "\0/\0/" has no marker, whereas a CR between two slashes is dropped and "a/\r/b" is cut to "a".
INSTANTIATE_TEST_SUITE_P(
    Rows, QuoteAwareMarkerScan,
    ::testing::Values(
        ShapedCase{"a51_whole_and_cut_lines", A51, "a;b\r\nc\n;\n\n", "a\r\nc\r\n\r\n\r\n"},
        ShapedCase{"a51_nul_kept", A51, "a\0b;c\n\0\n\0"s, "a\0b\r\n\0\r\n\0\r\n"s},
        ShapedCase{"a51_cr_inside_line", A51, "a\rb\0\r;\r\n\r"s, "ab\0\r\n\r\n"s},
        ShapedCase{"a51_last_piece_without_lf", A51, "x\nyz", "x\r\nyz\r\n"},
        ShapedCase{"a51_nul_across_block_edge", A51, kLong + "\0"s + kLong + ";x\n" + kLong,
                   kLong + "\0"s + kLong + "\r\n" + kLong + "\r\n"},
        ShapedCase{"delphi_marker_split_by_cr", Delphi, "a/\r/b\r\na/\r\rb/\r\n", "a\r\na/b/\r\n"},
        ShapedCase{"delphi_nul_before_marker", Delphi, "a\0//b\n\0/\0/\n"s, "a\0\r\n\0/\0/\r\n"s},
        ShapedCase{"delphi_slash_ends_the_input", Delphi, "a/", "a/\r\n"},
        ShapedCase{"delphi_marker_across_block_edge", Delphi, std::string(63, 'x') + "//y\n",
                   std::string(63, 'x') + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every vector target against the plain loop in both shapes.
TEST(BulkPaths, MarkerScanAgreesWithThePlainLoopInEachShape) {
  std::mt19937 random(20270103);
  for (Remover remover : {A51, Delphi}) {
    for (const LineShape shape : {kDefaultShape, kQuoteAwareShape}) {
      SCOPED_TRACE(removerName(remover) + (shape.blankAppended ? " default" : " quote-aware"));
      for (int round = 0; round < 200; ++round) {
        const std::string raw = randomRaw(random);
        // Computed once per text, since the plain loop does not depend on the target chosen inside
        // the lambda below.
        const std::string plain = plainInShape(remover, raw, shape);
        testing::forEachBulkTarget([&] {
          ASSERT_EQ(escaped(scanInShape(remover, raw, shape)), escaped(plain)) << escaped(raw);
        });
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Tests narrow the bulk paths to one target at a time; the guard must give the
// whole set back however the test ends.
TEST(BulkPaths, ScopedTargetGivesEveryTargetBack) {
  const std::vector<int64_t> targets = bulk::availableTargets();
  // Has to stop the test here, because back() below needs at least one element.
  ASSERT_FALSE(targets.empty());
  {
    // The guard lives only as long as this inner block, so its destructor has run before the last
    // comparison. On a host with a single target the narrowed set equals the full one.
    const bulk::ScopedTarget only(targets.back());
    EXPECT_EQ(bulk::availableTargets(), std::vector<int64_t>{targets.back()});
  }
  EXPECT_EQ(bulk::availableTargets(), targets);
}

}  // namespace
}  // namespace mcuclean
