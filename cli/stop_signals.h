// SIGINT and SIGTERM during a tree run: the run stops taking new files, and
// finishes the way it would at its end. On Windows the console's Ctrl-C
// stands for SIGINT, and Ctrl-Break and its close for SIGTERM
// (console_stops_windows.h).
#pragma once

#include <csignal>

namespace mcuclean::tree {

// While one lives, SIGINT and SIGTERM only record themselves in flag(); the
// previous handlers come back when it is destroyed. On Windows, where the
// console's close ends the process once its handler returns, that handler
// waits instead for the process to end: the run finishes, in the time
// Windows grants, and ends it.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The recorded signal's address, for Request::stop.
  static const volatile std::sig_atomic_t* flag();
};

}  // namespace mcuclean::tree
