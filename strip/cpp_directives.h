// Where a C/C++ preprocessing directive starts. Internal to the core.
#pragma once

#include "strip/byte_classes.h"

namespace mcuclean {

// Whether the line from `p` (up to `end`) starts with '#' or its digraph
// "%:" (with trigraphs, also "??="), blanks and CRs aside: a directive, when
// the line before does not go on into it.
inline bool startsDirective(const char* p, const char* end, bool trigraphs) {
  while (p < end && (isBlank(*p) || *p == '\r')) ++p;
  if (p == end) return false;
  if (*p == '#') return true;
  if (end - p >= 2 && p[0] == '%' && p[1] == ':') return true;
  return trigraphs && end - p >= 3 && p[0] == '?' && p[1] == '?' && p[2] == '=';
}

}  // namespace mcuclean
