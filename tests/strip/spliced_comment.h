// Where an A51 comment ending in a backslash is reported, written the
// plainest way, for the tests and the fuzz targets to check against. No test
// framework here: the fuzz targets include it too.
#pragma once

#include <string_view>

namespace mcuclean::testing {

// True when `line` (CRs dropped, no LF) holds a comment, as the quote-aware
// A51 reading finds it, whose last byte before trailing blanks is a
// backslash: the C preprocessor would join the next line to it.
inline bool a51CommentEndsInBackslash(std::string_view line) {
  char quote = 0;
  size_t comment = std::string_view::npos;
  for (size_t i = 0; i < line.size() && comment == std::string_view::npos; ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      comment = i;
    }
  }
  if (comment == std::string_view::npos) return false;
  size_t end = line.size();
  while (end > comment + 1 &&
         std::string_view(" \t\v\f").find(line[end - 1]) != std::string_view::npos)
    --end;
  return end > comment + 1 && line[end - 1] == '\\';
}

}  // namespace mcuclean::testing
