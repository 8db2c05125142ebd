#include "strip/waiting_lines.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>

namespace mcuclean {
namespace {

// Lines go on and come off in a rhythm that never lets the queue empty, so
// that those taken off are dropped from the front while others wait.
TEST(WaitingLines, GiveBackEveryLineInOrderWhileOthersWait) {
  WaitingLines lines;
  std::deque<std::string> expected;
  size_t next = 0;
  for (int round = 0; round < 300; ++round) {
    for (int i = 0; i < 3; ++i) {
      const std::string line = "line " + std::to_string(next) + std::string(next % 7, 'x') + " ";
      ++next;
      lines.push_back(line);
      expected.push_back(line);
    }
    for (int i = 0; i < 2 + round % 2; ++i) {
      ASSERT_EQ(lines.front(), expected.front()) << "round " << round;
      lines.pop_front();
      expected.pop_front();
    }
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(lines[k], expected[k]);
  }
  while (!expected.empty()) {
    ASSERT_EQ(lines.front(), expected.front());
    lines.pop_front();
    expected.pop_front();
  }
  EXPECT_TRUE(lines.empty());
  lines.push_back("again ");
  EXPECT_EQ(lines.front(), "again ");
}

// Readers that share the store find each line by its number: a line put on
// by one of them is not put on again by the next, a line that never waited
// still takes its number, and the numbering goes on past lines taken off.
TEST(WaitingLines, NumberEveryLineReadersShare) {
  WaitingLines lines;
  lines.passOver();  // line 0 never waited
  lines.putOn(1, "one ");
  lines.putOn(1, "one again ");
  lines.putOn(2, "two ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.frontNumber(), 1u);
  EXPECT_FALSE(lines.holdsNumber(0));
  EXPECT_TRUE(lines.holdsNumber(2));
  EXPECT_FALSE(lines.holdsNumber(3));
  EXPECT_EQ(lines.numbered(1), "one ");
  EXPECT_EQ(lines.numbered(2), "two ");
  // A reader that reads two lines as one text changes the line end between.
  lines.lastByteOf(1) = '\n';
  EXPECT_EQ(std::string_view(lines.numbered(1).data(), 8), "one\ntwo ");
  lines.lastByteOf(1) = ' ';
  lines.pop_front();
  EXPECT_EQ(lines.frontNumber(), 2u);
  EXPECT_EQ(lines.numbered(2), "two ");
  lines.popAll();
  EXPECT_TRUE(lines.empty());
  lines.passOver();
  lines.putOn(4, "four ");
  EXPECT_EQ(lines.frontNumber(), 4u);
  EXPECT_EQ(lines.numbered(4), "four ");
  // Taken off while others wait, the lines keep their numbers.
  for (size_t number = 5; number < 400; ++number) {
    lines.putOn(number, std::to_string(number) + " ");
    lines.pop_front();
    ASSERT_EQ(lines.numbered(number), std::to_string(number) + " ");
  }
}

}  // namespace
}  // namespace mcuclean
