// The console's control events in-process: which signal each stands for,
// and the tree form's stop flag set by a real Ctrl-C.
#include "console_stops_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "stop_signals.h"

namespace {

struct EventRow {
  const char* name;
  DWORD event;
  int signal;
};

std::ostream& operator<<(std::ostream& os, const EventRow& row) { return os << row.name; }

class ConsoleEvents : public ::testing::TestWithParam<EventRow> {};

TEST_P(ConsoleEvents, StandForThePosixSignal) {
  EXPECT_EQ(mcuclean::cli::stopSignalOf(GetParam().event), GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConsoleEvents,
                         ::testing::Values(EventRow{"CtrlC", CTRL_C_EVENT, SIGINT},
                                           EventRow{"CtrlBreak", CTRL_BREAK_EVENT, SIGINT},
                                           EventRow{"ConsoleClosed", CTRL_CLOSE_EVENT, SIGTERM},
                                           EventRow{"Logoff", CTRL_LOGOFF_EVENT, SIGTERM},
                                           EventRow{"Shutdown", CTRL_SHUTDOWN_EVENT, SIGTERM},
                                           EventRow{"AnyOther", 7, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C in a console of this process's own: while the stop signals live,
// it only sets the flag, and the process goes on.
TEST(StopSignalsWindows, CtrlCSetsTheFlagAndTheProcessGoesOn) {
  // Under Wine, AllocConsole now and then fails while other tests start
  // consoles of their own; it is tried again before the test gives up.
  FreeConsole();
  bool made = AllocConsole();
  for (int tries = 0; !made && tries < 20; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    made = AllocConsole();
  }
  if (!made) GTEST_SKIP() << "no console could be made here (error " << GetLastError() << ")";
  {
    const mcuclean::tree::StopSignals stopSignals;
    EXPECT_EQ(*mcuclean::tree::StopSignals::flag(), 0);
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    // The handler runs on a thread Windows starts for the event.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (*mcuclean::tree::StopSignals::flag() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(*mcuclean::tree::StopSignals::flag(), SIGINT);
  }
  // A Ctrl-C that came late must not end the test process now.
  SetConsoleCtrlHandler(nullptr, TRUE);
  FreeConsole();
}

}  // namespace
