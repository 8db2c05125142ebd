#include "strip/filters.h"

#include <random>

#include "strip/byte_blocks.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using namespace std::string_literals;

struct FilterCase {
  const char* name;
  Remover remover;
  std::string line;
  std::string output;
};

std::string filterOne(Remover remover, const std::string& line) {
  auto filter = makeLineFilter(remover);
  std::string buffer = "stale";
  filter->filterLine(line + " ", buffer);
  return buffer;
}

// The bulk path over raw lines, as the output file receives it.
std::string filterBulk(Remover remover, std::string_view raw) {
  auto filter = makeLineFilter(remover);
  std::string out(maxBulkOutput(raw.size()), '\xee');
  const char* end = filter->filterLines(raw, out.data());
  out.resize(end - out.data());
  return out;
}

class LineCommentFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LineCommentFilter, CutsAtTheFirstMarker) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(escaped(filterOne(c.remover, c.line)), escaped(c.output)) << escaped(c.line);
}

TEST_P(LineCommentFilter, BulkPathGivesTheSameLineWithCrLf) {
  const FilterCase& c = GetParam();
  for (bool sse2Only : {false, true}) {
    SCOPED_TRACE(sse2Only ? "SSE2" : "widest");
    blocks::avx2Disabled = sse2Only;
    EXPECT_EQ(escaped(filterBulk(c.remover, c.line + "\n")), escaped(c.output + "\r\n"))
        << escaped(c.line);
    EXPECT_EQ(escaped(filterBulk(c.remover, c.line + "\r\n")), escaped(c.output + "\r\n"))
        << escaped(c.line);
  }
  blocks::avx2Disabled = false;
}

constexpr Remover A51 = Remover::A51;
constexpr Remover Delphi = Remover::Delphi;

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
  EXPECT_EQ(escaped(filterBulk(Delphi, "a/\r/b\r\n")), escaped("a\r\n"));
  EXPECT_EQ(escaped(filterBulk(Delphi, "a/\r\rb/\r\n")), escaped("a/b/ \r\n"));
  EXPECT_EQ(escaped(filterBulk(A51, "a\r;b\n\r\r\n")), escaped("a\r\n \r\n"));
}

// Random lines over the bytes that matter, compared between the bulk path and
// the per-line path the run uses for the last line of each run of lines.
TEST(LineCommentFilterBulk, AgreesWithThePerLinePathOnRandomText) {
  std::mt19937 random(20261216);
  const std::string alphabet = "ab ;/\r\0\t*\xd6"s;
  for (int variant = 0; variant < 4; ++variant) {
    const Remover remover = variant % 2 ? Delphi : A51;
    blocks::avx2Disabled = variant >= 2;
    for (int round = 0; round < 300; ++round) {
      std::string raw;
      std::string expected;
      auto perLine = makeLineFilter(remover);
      const int lineCount = 1 + random() % 40;
      for (int i = 0; i < lineCount; ++i) {
        std::string rawLine;
        const int length = random() % 150;
        for (int k = 0; k < length; ++k) rawLine += alphabet[random() % alphabet.size()];
        raw += rawLine + "\n";
        std::string line;
        for (char c : rawLine)
          if (c != '\r') line += c;
        std::string out;
        perLine->filterLine(line + " ", out);
        expected += out + "\r\n";
      }
      ASSERT_EQ(escaped(filterBulk(remover, raw)), escaped(expected))
          << (blocks::avx2Disabled ? "SSE2 " : "") << escaped(raw);
    }
  }
  blocks::avx2Disabled = false;
}

TEST(Removers, SuffixesAndNames) {
  EXPECT_EQ(removerInfo(A51).ownSuffix, "asm");
  EXPECT_EQ(removerInfo(Delphi).ownSuffix, "pas");
  EXPECT_EQ(removerInfo(Remover::Cpp).ownSuffix, "cpp");
}

}  // namespace
}  // namespace mcuclean
