/*
 * Folds five console control events into two signal numbers; 0 can mark the rest, being no
 * signal's number.
 */
#include "console_stops_windows.h"

#include <csignal>

namespace mcuclean::cli {

int stopSignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return SIGINT;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGTERM;
    default:
      return 0;
  }
}

}  // namespace mcuclean::cli
