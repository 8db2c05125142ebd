// The literal-aware reading of A51: a line comment marker that counts only
// outside quotes. Internal to the core.
#pragma once

#include <memory>

#include "strip/literal_filter.h"

namespace mcuclean {

// ';' starts the comment unless it stands inside '...' or "..." (the other
// quote inside is ordinary text; a doubled quote stays inside). A quote not
// closed on its line ends with the line. Nothing is carried from line to
// line. A cause names the first marker inside quotes on a line.
std::unique_ptr<LiteralFilter> makeA51LiteralFilter(bool quickLines = true);

}  // namespace mcuclean
