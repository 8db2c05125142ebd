// Names as messages show them: a name may hold any byte but "/" and NUL, and
// a control byte or character written raw would be read by the terminal as a
// command.
#pragma once

#include <string>
#include <string_view>

namespace mcuclean {

// `name` unchanged when every character in it is printable in the user's
// locale (LC_ALL, LC_CTYPE or LANG from the environment); otherwise the whole
// name in shell quoting, each run of printable characters in '...' (a "'" as
// '\'') and each byte of anything else as $'\ooo' in octal: control bytes,
// the C1 controls of UTF-8 (U+0080 to U+009F), bytes that form no character
// (a raw 0x9b, invalid UTF-8), e.g. "a\033b" -> 'a'$'\033''b'. Pasted into a
// shell, it names the same file.
std::string quotedName(std::string_view name);

}  // namespace mcuclean
