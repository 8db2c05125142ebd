// What `mcuclean-cli --help` prints.
#pragma once

#include <string>

namespace mcuclean {

// The usage text; its suffix lists come from the table of removers, so that
// the help says what the program does.
std::string usageText();

}  // namespace mcuclean
