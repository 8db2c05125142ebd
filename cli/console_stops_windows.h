// The console's control events on Windows, read as the POSIX signals they
// stand for, so that both forms stop on them as they stop on SIGINT and
// SIGTERM.
#pragma once

#include <windows.h>

namespace mcuclean::cli {

// SIGINT for Ctrl-C and Ctrl-Break (as the tree form's StopSignals reads
// them); SIGTERM for the console's close, the user's logoff and the system's
// shutdown; 0 for any other event, which the next handler (in the end
// Windows' own) takes.
int stopSignalOf(DWORD event);

}  // namespace mcuclean::cli
