// What mcuclean-cli does in its host's own way, one file per platform
// (host_posix.cpp, host_windows.cpp): its arguments, its standard streams,
// the messages it writes there, and the tree form.
#pragma once

#include <cstdio>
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

// Runs the tree form, with the stop signals and the progress bar its host
// has; returns the exit status.
int runTreeForm(tree::Request request, bool warningsFail);

}  // namespace mcuclean::cli
