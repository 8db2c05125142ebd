#include "strip/inline_asm.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "strip/cpp_tokens.h"
#include "strip/line_shape.h"

namespace mcuclean::inline_asm {

namespace {

bool wordAt(std::string_view line, size_t at, std::string_view word) {
  if (line.substr(at, word.size()) != word) return false;
  const size_t behind = at + word.size();
  return (at == 0 || !isIdentifierByte(line[at - 1])) &&
         (behind == line.size() || !isIdentifierByte(line[behind]));
}

size_t skipBlanks(std::string_view line, size_t at) {
  while (at < line.size() && isBlank(line[at])) ++at;
  return at;
}

// Whether a '(' follows `at` on the line once blanks and the qualifiers of
// GNU C's asm statement are passed over, or a '{' once blanks are.
bool opensNoBlock(std::string_view line, size_t at) {
  const size_t next = skipBlanks(line, at);
  if (next < line.size() && line[next] == '{') return true;
  static constexpr std::string_view kQualifiers[] = {
      "volatile", "__volatile__", "__volatile", "goto", "inline", "__inline__", "__inline"};
  for (;;) {
    at = skipBlanks(line, at);
    if (at == line.size()) return false;
    if (line[at] == '(') return true;
    const auto qualifier = std::find_if(std::begin(kQualifiers), std::end(kQualifiers),
                                        [&](std::string_view q) { return wordAt(line, at, q); });
    if (qualifier == std::end(kQualifiers)) return false;
    at += qualifier->size();
  }
}

// Where the directive's name starts on `line`, or npos when the line starts
// no directive.
size_t directiveName(std::string_view line) {
  const size_t at = skipBlanks(line, 0);
  if (line.substr(at, 1) == "#") return skipBlanks(line, at + 1);
  if (line.substr(at, 2) == "%:") return skipBlanks(line, at + 2);
  return std::string_view::npos;
}

}  // namespace

void findStops(std::string_view line, bool inBlock, std::vector<Stop>& stops) {
  stops.clear();
  for (size_t found = line.find("asm"); found != std::string_view::npos;
       found = line.find("asm", found + 1)) {
    if (found >= 5 && line.substr(found - 5, 8) == "__endasm") {
      stops.push_back({found - 5, 8, Mark::BlockEnd});
    } else if (found >= 2 && wordAt(line, found - 2, "__asm") && !opensNoBlock(line, found + 3)) {
      stops.push_back({found - 2, 5, Mark::BlockStart});
    }
  }
  if (stops.empty() && !inBlock) return;
  const size_t words = stops.size();
  for (size_t at = line.find(';'); at != std::string_view::npos; at = line.find(';', at + 1))
    stops.push_back({at, 1, Mark::Semicolon});
  std::inplace_merge(stops.begin(), stops.begin() + words, stops.end(),
                     [](const Stop& a, const Stop& b) { return a.at < b.at; });
}

Conditional conditionalOf(std::string_view line) {
  const size_t at = directiveName(line);
  if (at == std::string_view::npos) return Conditional::None;
  for (std::string_view name : {"if", "ifdef", "ifndef"})
    if (wordAt(line, at, name)) return Conditional::Opens;
  for (std::string_view name : {"else", "elif", "elifdef", "elifndef"})
    if (wordAt(line, at, name)) return Conditional::Switches;
  return wordAt(line, at, "endif") ? Conditional::Closes : Conditional::None;
}

Pragma pragmaOf(std::string_view line) {
  size_t at = skipBlanks(line, 0);
  if (at == line.size() || line[at] != '#') return Pragma::None;
  at = skipBlanks(line, at + 1);
  if (!wordAt(line, at, "pragma")) return Pragma::None;
  const size_t word = skipBlanks(line, at + 6);
  if (word == at + 6) return Pragma::None;
  if (wordAt(line, word, "asm")) return Pragma::Asm;
  if (wordAt(line, word, "endasm")) return Pragma::EndAsm;
  return Pragma::None;
}

}  // namespace mcuclean::inline_asm
