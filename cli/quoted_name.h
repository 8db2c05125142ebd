// Names as messages show them: a name may hold any byte but "/" and NUL, and
// a control byte written raw would be read by the terminal as a command.
#pragma once

#include <string>
#include <string_view>

namespace mcuclean {

// `name` unchanged when it holds no control byte (below 0x20, or 0x7f);
// otherwise the whole name in shell quoting, each run of other bytes in '...'
// (a "'" as '\'') and each control byte as $'\ooo' in octal, e.g.
// "a\033b" -> 'a'$'\033''b'. Pasted into a shell, it names the same file.
std::string quotedName(std::string_view name);

}  // namespace mcuclean
