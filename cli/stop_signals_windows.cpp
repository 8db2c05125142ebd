#include <windows.h>

#include "console_stops_windows.h"
#include "stop_signals.h"

namespace mcuclean::tree {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// Runs on a thread Windows starts for the event, beside the run.
BOOL WINAPI recordStop(DWORD event) {
  const int signal = cli::stopSignalOf(event);
  if (signal == 0) return FALSE;
  stopSignal = signal;
  // Returning would end the process at once, before the run has finished or
  // removed what it was writing: it ends the process itself when done, or
  // Windows does when the time it grants is up.
  if (cli::endsOnReturn(event)) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
  stopSignal = 0;
  SetConsoleCtrlHandler(recordStop, TRUE);
}

StopSignals::~StopSignals() { SetConsoleCtrlHandler(recordStop, FALSE); }

const volatile std::sig_atomic_t* StopSignals::flag() { return &stopSignal; }

}  // namespace mcuclean::tree
