#include "strip/side_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace mcuclean {
namespace {

struct Ran {
  std::thread::id task, own;
};

TEST(SideThread, RunsTheTaskBesideTheCallersWorkOnlyWhenAllowedAndAsked) {
  struct Row {
    bool allowed, beside, onAnotherThread;
  };
  for (const Row row : {Row{true, true, true}, Row{true, false, false}, Row{false, true, false}}) {
    Ran ran;
    SideThread side(row.allowed, [&] { ran.task = std::this_thread::get_id(); });
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(side.runsBeside(row.beside), row.onAnotherThread);
      ran = {};
      side.run(row.beside, [&] { ran.own = std::this_thread::get_id(); });
      EXPECT_EQ(ran.own, std::this_thread::get_id());
      ASSERT_NE(ran.task, std::thread::id());
      EXPECT_EQ(ran.task != ran.own, row.onAnotherThread)
          << row.allowed << row.beside << " round " << round;
    }
  }
}

// A failure of the task on the side thread reaches the caller, once, and the
// thread serves the next run.
TEST(SideThread, TheTasksFailureIsThrownToTheCaller) {
  int runs = 0;
  SideThread side(true, [&] {
    if (++runs == 1) throw std::runtime_error("task");
  });
  bool ownRan = false;
  EXPECT_THROW(side.run(true, [&] { ownRan = true; }), std::runtime_error);
  EXPECT_TRUE(ownRan);
  EXPECT_NO_THROW(side.run(true, [] {}));
  EXPECT_EQ(runs, 2);
}

TEST(SideThread, TheCallersFailureComesFirst) {
  SideThread side(true, [] { throw std::runtime_error("task"); });
  EXPECT_THROW(side.run(true, [] { throw std::logic_error("own"); }), std::logic_error);
  SideThread alone(false, [] { throw std::runtime_error("task"); });
  EXPECT_THROW(alone.run(true, [] {}), std::runtime_error);
}

}  // namespace
}  // namespace mcuclean
