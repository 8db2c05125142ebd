#include "quoted_name.h"

#include <algorithm>
#include <cstdio>

namespace mcuclean {

namespace {

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string quotedName(std::string_view name) {
  if (std::none_of(name.begin(), name.end(), isControl)) return std::string(name);
  std::string quoted;
  bool inQuotes = false;
  for (const char c : name) {
    if (isControl(c)) {
      if (inQuotes) quoted += '\'';
      inQuotes = false;
      char octal[8];
      std::snprintf(octal, sizeof octal, "$'\\%03o'", static_cast<unsigned char>(c));
      quoted += octal;
      continue;
    }
    if (!inQuotes) quoted += '\'';
    inQuotes = true;
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  if (inQuotes) quoted += '\'';
  return quoted;
}

}  // namespace mcuclean
