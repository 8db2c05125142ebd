// Where an A51 comment that the C preprocessor reads otherwise is reported,
// written the plainest way, for the tests and the fuzz targets to check against. No test
// framework here: the fuzz targets include it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace mcuclean::testing {

// Where the comment of `line` (CRs dropped, no LF) starts, as the
// quote-aware A51 reading finds it: at its ';', or npos for none.
inline size_t a51CommentStart(std::string_view line) {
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
  return comment;
}

// True when `line` holds a comment whose last byte before trailing blanks is
// a backslash: the C preprocessor would join the next line to it.
inline bool a51CommentEndsInBackslash(std::string_view line) {
  const size_t comment = a51CommentStart(line);
  if (comment == std::string_view::npos) return false;
  size_t end = line.size();
  while (end > comment + 1 &&
         std::string_view(" \t\v\f").find(line[end - 1]) != std::string_view::npos)
    --end;
  return end > comment + 1 && line[end - 1] == '\\';
}

// True when `line` (CRs dropped, no LF) holds a comment, as the quote-aware
// A51 reading finds it, in which the C preprocessor would see "/*", "*/" or
// "//", or which ends in a backslash.
inline bool a51CommentSpeaksToPreprocessor(std::string_view line) {
  const size_t comment = a51CommentStart(line);
  if (comment == std::string_view::npos) return false;
  const std::string_view text = line.substr(comment + 1);
  for (std::string_view marker : {"/*", "*/", "//"})
    if (text.find(marker) != std::string_view::npos) return true;
  return a51CommentEndsInBackslash(line);
}

}  // namespace mcuclean::testing
