#include "strip/cpp_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using namespace std::string_literals;

enum class Block { Outside, Inside };

std::ostream& operator<<(std::ostream& os, Block state) {
  return os << (state == Block::Outside ? "outside" : "inside");
}

// Brings a fresh filter into `state` the way a run would: by a line.
std::unique_ptr<LineFilter> filterIn(Block state) {
  auto filter = makeCppFilter();
  if (state == Block::Inside) {
    std::string buffer;
    filter->filterLine("/* ", buffer);
  }
  return filter;
}

// A line without markers keeps its text outside a block and loses it inside
// one, and leaves the state as it was.
Block stateOf(LineFilter& filter) {
  std::string buffer;
  filter.filterLine("probe ", buffer);
  return buffer.empty() ? Block::Inside : Block::Outside;
}

std::string filterOne(LineFilter& filter, const std::string& line) {
  std::string buffer = "stale";
  filter.filterLine(line + " ", buffer);
  return buffer;
}

using testing::filterBulk;
using testing::forEachBulkTarget;

// A whole file line by line, as the target receives it.
std::string convertPerLine(LineFilter& filter, std::string_view raw) {
  return testing::filterPerLine(filter, raw);
}

struct LineCase {
  const char* name;
  Block before;
  std::string line;
  std::string output;
  Block after;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) {
  return os << c.name << ": " << c.before << " \"" << escaped(c.line) << "\"";
}

class CppFilterLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CppFilterLine, GivesTheOutputAndNextState) {
  const LineCase& c = GetParam();
  auto filter = filterIn(c.before);
  EXPECT_EQ(escaped(filterOne(*filter, c.line)), escaped(c.output));
  EXPECT_EQ(stateOf(*filter), c.after);
}

TEST_P(CppFilterLine, BulkPathGivesTheSameLineWithCrLf) {
  const LineCase& c = GetParam();
  forEachBulkTarget([&] {
    for (const char* end : {"\n", "\r\n"}) {
      auto filter = filterIn(c.before);
      EXPECT_EQ(escaped(filterBulk(*filter, c.line + end)), escaped(c.output + "\r\n"))
          << "line end " << escaped(end);
      EXPECT_EQ(stateOf(*filter), c.after) << "line end " << escaped(end);
    }
  });
}

constexpr Block Out = Block::Outside;
constexpr Block In = Block::Inside;

INSTANTIATE_TEST_SUITE_P(
    Lines, CppFilterLine,
    ::testing::Values(
        LineCase{"empty_outside", Out, "", " ", Out}, LineCase{"empty_inside", In, "", "", In},
        LineCase{"code", Out, "x=1;", "x=1; ", Out},
        LineCase{"splice_keeps_its_space", Out, "#define A \\", "#define A \\ ", Out},
        LineCase{"tab_kept", Out, "\tx=1;", "\tx=1; ", Out},
        LineCase{"line_comment", Out, "x=1;//note", "x=1;", Out},
        LineCase{"line_comment_only", Out, "//note", "", Out},
        LineCase{"three_slashes", Out, "x///y", "x", Out},
        LineCase{"star_before_line_comment", Out, "x*//y", "x*", Out},
        LineCase{"block_within_line", Out, "x=1;/*note*/y=2;", "x=1;y=2; ", Out},
        LineCase{"empty_block", Out, "/**/", " ", Out},
        LineCase{"slash_of_opener_is_no_closer", Out, "x/*/y", "x", In},
        LineCase{"block_opens", Out, "x=1; /* note", "x=1; ", In},
        LineCase{"block_text", In, "  more note", "", In},
        LineCase{"opener_inside_block", In, "x/*y", "", In},
        LineCase{"block_closes", In, "end */ y=2;", " y=2; ", Out},
        LineCase{"closes_and_opens_again", In, "*/x=1;/*y", "x=1;", In},
        LineCase{"closer_sharing_slash", In, "*/*", "* ", Out},
        LineCase{"second_opener_is_comment", Out, "x/*y/*z", "x", In},
        LineCase{"block_then_opener", Out, "x/*y*/z/*w", "xz", In},
        LineCase{"closer_outside_is_text", Out, "*/", "*/ ", Out},
        LineCase{"closer_outside_not_repeated", Out, "end */ y=2;", "end */ y=2; ", Out},
        LineCase{"closer_outside_then_opener", Out, "*/x/*", "*/x", In},
        LineCase{"star_slash_star_outside", Out, "*/*", "*", In},
        LineCase{"line_comment_inside_block", Out, "x/*y//z", "x", In},
        LineCase{"line_comment_after_closer", In, "end*/x=1;//note", "x=1;", Out},
        LineCase{"slashes_inside_block", In, "see page 3 // old", "", In},
        LineCase{"address_inside_block", In, "see proto://path */", " ", Out},
        LineCase{"opener_in_quotes", Out, "s=\"/*\";", "s=\"", In},
        LineCase{"line_comment_in_quotes", Out, "p=\"//\";", "p=\"", Out},
        LineCase{"gbk_passes", Out, "\xd6\xd0/*\xce\xc4*/\xd7\xa2", "\xd6\xd0\xd7\xa2 ", Out},
        LineCase{"nul_cuts", Out, "x\0y"s, "x", Out},
        LineCase{"nul_in_block_text", In, "x\0*/y"s, "y ", Out},
        LineCase{"nul_after_closer", In, "x*/y\0z"s, "y", Out},
        LineCase{"nul_before_closer_outside", Out, "x\0*/y"s, "x", Out},
        LineCase{"nul_first_outside", Out, "\0*/y"s, "", Out},
        LineCase{"nul_first_inside", In, "\0*/y"s, "", Out},
        LineCase{"nul_cut_holds_past_block", Out, "a\0/*b*/c"s, "a", Out},
        LineCase{"nul_cut_before_opener", Out, "a\0/*b"s, "a", In},
        LineCase{"nul_behind_block", Out, "/*x*/\0y"s, "", Out}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CppFilterRun, UnclosedBlockEmptiesEveryLineToTheEnd) {
  auto filter = makeCppFilter();
  EXPECT_EQ(escaped(convertPerLine(*filter, "x=1;\n/* open\nint y; // note\n\nw\n")),
            escaped("x=1; \r\n\r\n\r\n\r\n\r\n"));
  EXPECT_EQ(stateOf(*filter), Block::Inside);
}

TEST(CppFilterRun, BlockClosedOnALaterLine) {
  auto filter = makeCppFilter();
  EXPECT_EQ(escaped(convertPerLine(*filter, "a /* b\nc\nd */ e\nf\n")),
            escaped("a \r\n\r\n e \r\nf \r\n"));
  EXPECT_EQ(stateOf(*filter), Block::Outside);
}

TEST(CppFilterRun, ResetStartsOutsideAfterARunThatEndedInside) {
  auto filter = makeCppFilter();
  convertPerLine(*filter, "int x; /* never closed\n");
  ASSERT_EQ(stateOf(*filter), Block::Inside);
  filter->reset();
  EXPECT_EQ(escaped(convertPerLine(*filter, "y=2;\n")), escaped("y=2; \r\n"));
}

TEST(CppFilterRun, BulkResetStartsOutside) {
  auto filter = makeCppFilter();
  filterBulk(*filter, "/* never closed\r\n");
  filter->reset();
  EXPECT_EQ(escaped(filterBulk(*filter, "y=2;\r\n")), escaped("y=2; \r\n"));
}

struct RawCase {
  const char* name;
  std::string raw;
  std::string target;
};

std::ostream& operator<<(std::ostream& os, const RawCase& c) {
  return os << c.name << ": \"" << escaped(c.raw) << "\"";
}

// Raw input as the reader hands it to the bulk path, CRs included. The per-line
// path gets the same lines with their CRs dropped.
class CppFilterRaw : public ::testing::TestWithParam<RawCase> {};

TEST_P(CppFilterRaw, BulkGivesTheTarget) {
  forEachBulkTarget([] {
    auto filter = makeCppFilter();
    EXPECT_EQ(escaped(filterBulk(*filter, GetParam().raw)), escaped(GetParam().target));
  });
}

TEST_P(CppFilterRaw, PerLineGivesTheSameTarget) {
  auto filter = makeCppFilter();
  EXPECT_EQ(escaped(convertPerLine(*filter, GetParam().raw)), escaped(GetParam().target));
}

// The way a run mixes the two: each line in turn by bulk, then by filterLine,
// so the state passes between them at every line end.
TEST_P(CppFilterRaw, AlternatingPathsShareTheState) {
  const std::string& raw = GetParam().raw;
  auto filter = makeCppFilter();
  std::string target;
  bool bulk = true;
  size_t begin = 0;
  while (begin < raw.size()) {
    size_t lf = raw.find('\n', begin);
    const size_t end = lf == std::string::npos ? raw.size() : lf + 1;
    const std::string piece = raw.substr(begin, end - begin);
    if (bulk) {
      target += filterBulk(*filter, piece);
    } else {
      target += convertPerLine(*filter, piece);
    }
    bulk = !bulk;
    begin = end;
  }
  EXPECT_EQ(escaped(target), escaped(GetParam().target));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CppFilterRaw,
    ::testing::Values(
        RawCase{"crlf_lines", "a=1; /* x\r\ny */ b\r\nc // d\r\n", "a=1; \r\n b \r\nc \r\n"},
        RawCase{"cr_inside_line", "a\rb\r\r\n", "ab \r\n"},
        RawCase{"cr_only_line", "\r\r\nx\n", " \r\nx \r\n"},
        RawCase{"cr_splits_opener", "a/\r*b\n*/c\n", "a\r\nc \r\n"},
        RawCase{"crs_split_closer", "/*a*\r\r/b\n", "b \r\n"},
        RawCase{"cr_split_closer_comes_first", "a/* b *\r/ c */ d\n", "a c */ d \r\n"},
        RawCase{"many_lines_inside_block", "/*\n\n\r\n*/x\n", "\r\n\r\n\r\nx \r\n"},
        RawCase{"cr_splits_line_comment", "a/\r/b\nc\n", "a\r\nc \r\n"},
        RawCase{"cr_after_single_slash", "a/\rb\n", "a/b \r\n"},
        RawCase{"cr_before_first_nul", "\r\0/*x*/y\n"s, "\r\n"},
        RawCase{"cr_before_first_nul_inside", "/*\n\r\0*/y\n"s, "\r\n\r\n"},
        RawCase{"last_line_without_lf", "a/*b\nc*/d", "a\r\nd \r\n"},
        RawCase{"last_line_comment_without_lf", "a//b", "a\r\n"},
        RawCase{"only_cr_without_lf", "\r", " \r\n"}, RawCase{"empty_lines", "\n\n", " \r\n \r\n"},
        RawCase{"block_across_long_lines",
                std::string(100, 'a') + "/*" + std::string(150, 'b') + "\n" + std::string(70, 'c') +
                    "*/" + std::string(90, 'd') + "\n",
                std::string(100, 'a') + "\r\n" + std::string(90, 'd') + " \r\n"}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// The bulk path looks at 64 bytes at a time; a marker, or the CRs inside one,
// may straddle any such boundary.
TEST(CppFilterBlocks, MarkersAtEveryOffsetAgreeWithPerLine) {
  for (size_t offset = 0; offset < 200; ++offset) {
    const std::string pad(offset, 'p');
    const std::string raw = pad + "/*c*/k/\r*" + pad + "*\r/q/\r/d\r\n" + pad + "/\n" + pad +
                            "x=1; // c\r\ny\r\n" + pad + "//\na/b\r\n";
    const std::string target =
        pad + "kq\r\n" + pad + "/ \r\n" + pad + "x=1; \r\ny \r\n" + pad + "\r\na/b \r\n";
    auto perLine = makeCppFilter();
    ASSERT_EQ(escaped(convertPerLine(*perLine, raw)), escaped(target)) << "offset " << offset;
    forEachBulkTarget([&] {
      auto bulk = makeCppFilter();
      ASSERT_EQ(escaped(filterBulk(*bulk, raw)), escaped(target)) << "offset " << offset;
    });
  }
}

TEST(CppFilterBlocks, LongLineWithoutMarkersComesOutWhole) {
  const std::string line(10000, 'x');
  auto filter = makeCppFilter();
  EXPECT_EQ(filterBulk(*filter, line + "\r\n"), line + " \r\n");
  EXPECT_EQ(filterOne(*filter, line), line + " ");
}

}  // namespace
}  // namespace mcuclean
