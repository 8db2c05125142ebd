#include <windows.h>

#include "stop_signals.h"

// Windows has no SIGINT or SIGTERM to send; a console sends its programs
// Ctrl-C and Ctrl-Break, which stop a run as SIGINT does. Closing the
// console, logging off and shutting down end the process once the handler
// returns, so they are not held up: the run's temporary files can then be
// left behind, as after SIGKILL on POSIX.

namespace mcuclean::tree {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

BOOL WINAPI recordStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  stopSignal = SIGINT;
  return TRUE;  // handled: the process goes on and finishes the run
}

}  // namespace

StopSignals::StopSignals() {
  stopSignal = 0;
  SetConsoleCtrlHandler(recordStop, TRUE);
}

StopSignals::~StopSignals() { SetConsoleCtrlHandler(recordStop, FALSE); }

const volatile std::sig_atomic_t* StopSignals::flag() { return &stopSignal; }

}  // namespace mcuclean::tree
