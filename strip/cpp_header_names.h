// The header names of C/C++ directives: inside the "<...>" of an #include,
// #include_next or #import, and of a __has_include(...) or
// __has_include_next(...) in a directive, a "//" or "/*" starts nothing, as
// the compiler lexes a header name there ("#include <sys//types.h>").
// Internal to the core.
#pragma once

#include <cstring>
#include <string_view>

#include "strip/cpp_tokens.h"
#include "strip/line_shape.h"

namespace mcuclean {

namespace header_names {

inline const char* skipBlanksAndCrs(const char* p, const char* to) {
  while (p < to && (isBlank(*p) || *p == '\r')) ++p;
  return p;
}

// The identifier that ends right before `to`, not before `from`.
inline std::string_view wordBefore(const char* from, const char* to) {
  const char* s = to;
  while (s > from && isIdentifierByte(s[-1])) --s;
  return std::string_view(s, to - s);
}

// Whether a '>' follows `at` on its line (up to its LF or `end`).
inline bool closedBehind(const char* at, const char* end) {
  for (const char* p = at; p < end && *p != '\n'; ++p)
    if (*p == '>') return true;
  return false;
}

// The slow part of insideHeaderName, for a line that starts with '#' at
// `hash`.
inline bool insideDirectiveHeaderName(const char* hash, const char* at, const char* end) {
  const char* name = skipBlanksAndCrs(hash + 1, at);
  const char* nameEnd = name;
  while (nameEnd < at && isIdentifierByte(*nameEnd)) ++nameEnd;
  const std::string_view directive(name, nameEnd - name);
  if (directive == "include" || directive == "include_next" || directive == "import") {
    const char* open = skipBlanksAndCrs(nameEnd, at);
    if (open == at || *open != '<') return false;
    const void* close = std::memchr(open, '>', at - open);
    return !close && closedBehind(at, end);
  }
  // A __has_include(<...>) in any other directive (#if, #elif). Most
  // directives hold no '<' before the marker: one search passes them.
  if (!std::memchr(nameEnd, '<', at - nameEnd)) return false;
  const char* open = at;
  while (open > nameEnd && open[-1] != '<' && open[-1] != '>') --open;
  if (open == nameEnd || open[-1] != '<') return false;
  const char* paren = open - 1;
  while (paren > nameEnd && (isBlank(paren[-1]) || paren[-1] == '\r')) --paren;
  if (paren == nameEnd || paren[-1] != '(') return false;
  const char* word = paren - 1;
  while (word > nameEnd && (isBlank(word[-1]) || word[-1] == '\r')) --word;
  const std::string_view function = wordBefore(nameEnd, word);
  return (function == "__has_include" || function == "__has_include_next") && closedBehind(at, end);
}

}  // namespace header_names

// Whether the byte at `at` of the line that starts at `lineStart` lies inside
// the header name of a directive; `end` bounds the look behind it, which
// stops at the line's LF. Costs the bytes up to the line's first non-blank
// for a line that is no directive.
inline bool insideHeaderName(const char* lineStart, const char* at, const char* end) {
  const char* first = header_names::skipBlanksAndCrs(lineStart, at);
  if (first == at || *first != '#') return false;
  return header_names::insideDirectiveHeaderName(first, at, end);
}

}  // namespace mcuclean
