// The warning a conversion reports through Options::onWarning.
#pragma once

#include <cstddef>
#include <string>

namespace mcuclean {

// A place where the default output of a line differs from what the
// language means (see Options::onWarning).
struct Warning {
  size_t line = 0;    // counted from 1
  size_t column = 0;  // 1-based byte column of the marker that made the difference
  std::string text;   // names the marker, e.g. "';' inside a quoted string cuts the line here"
};

}  // namespace mcuclean
