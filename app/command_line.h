// What the window program's command line asks for, read before Qt starts.
#pragma once

#include <string>
#include <string_view>

namespace mcuclean {

struct WindowCommand {
  enum class Kind { OpenWindow, OpenProjectWindow, Help, Version, UnknownOption };
  Kind kind = Kind::OpenWindow;
  std::string unknownOption;  // the first one, as given; set for UnknownOption only
};

// Reads `argv` without changing it. Qt's own options (-platform NAME,
// -style NAME, -reverse, ... with one dash or two, with their values) are left
// for QApplication; any other argument that starts with "-", before a "--", is
// an unknown option, and wins over --help and --version; else --help anywhere
// asks for the usage, else --version for the version. Arguments without a
// dash are ignored, as they always were.
WindowCommand windowCommandOf(int argc, const char* const* argv);

// The text --help prints.
extern const std::string_view kWindowUsage;

}  // namespace mcuclean
