// What mcuclean-cli does in its host's own way, one file per platform
// (host_posix.cpp, host_windows.cpp): its arguments, its standard streams,
// the messages it writes there, and the tree form.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tree.h"

namespace mcuclean::cli {

// The program's arguments, argv[0] included, as UTF-8 on Windows (from the
// wide command line) and as the bytes given on POSIX.
std::vector<std::string> argumentsOf(int argc, char** argv);

// Before anything is opened: descriptors 0, 1 and 2 are open, output to
// them is written byte for byte, and a failed write to a closed pipe or past
// a file-size limit is a failure the program sees, not its death.
void prepareStandardStreams();

// Before the file-kind check, which counts the last characters of a path:
// their encoding is the user's locale on POSIX and UTF-8 on Windows.
void readPathsInTheirEncoding();

// Writes `text` and a line end to `stream` (standard error or output): on a
// Windows console as UTF-16 characters, elsewhere as the UTF-8 bytes.
void printLineTo(std::FILE* stream, std::string_view text);

// The lines a single-file run with --warn writes to standard error, which
// can come by the million.
class RunLines {
 public:
  virtual ~RunLines() = default;
  virtual void line(std::string_view text) = 0;
};

// Where the host can, the run's lines gather and go out to `stream` in large
// writes, in order, and a stop signal writes what waits before the run ends
// by it (see run_messages.h); null where each line goes out at once through
// printLineTo (a Windows console). Made before the run starts a thread; the
// lines left go out when it goes.
std::unique_ptr<RunLines> gatherRunLines(std::FILE* stream);

// Before anything is opened: Ctrl-C and its kin end the program as SIGINT and
// SIGTERM do on POSIX (where this changes nothing), at once, after the lines
// gathered by gatherRunLines are written out whole. On Windows, where no
// process ends by a signal, the exit status is the one a POSIX shell shows,
// 130 for Ctrl-C or Ctrl-Break and 143 for the console's close. While the
// tree form's stop signals live, they take Ctrl-C and Ctrl-Break instead.
void endOnStopRequests();

// Runs the tree form, with the stop signals and the progress bar its host
// has; returns the exit status.
int runTreeForm(tree::Request request, bool warningsFail);

}  // namespace mcuclean::cli
