#include "strip/waiting_lines.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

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

}  // namespace
}  // namespace mcuclean
