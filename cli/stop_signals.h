// SIGINT and SIGTERM during a tree run: the run stops taking new files, and
// finishes the way it would at its end.
#pragma once

#include <csignal>

namespace mcuclean::tree {

// While one lives, SIGINT and SIGTERM only record themselves in signal(); the
// previous handlers come back when it is destroyed. On Windows
// (stop_signals_windows.cpp) the console's Ctrl-C and Ctrl-Break record
// SIGINT.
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
