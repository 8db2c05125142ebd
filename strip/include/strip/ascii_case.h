// Case folding for names: only the ASCII capitals fold, whatever the locale,
// so that a name means the same under every LC_CTYPE.
#pragma once

#include <string>
#include <string_view>

namespace mcuclean {

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowerAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = lowerAscii(c);
  return folded;
}

// True when `text` is `lower` (lower case) but for ASCII capitals.
constexpr bool equalsFoldingAsciiCapitals(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (lowerAscii(text[i]) != lower[i]) return false;
  return true;
}

}  // namespace mcuclean
