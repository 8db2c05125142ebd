#include "strip/inline_asm.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

void findStops(std::string_view line, bool inBlock, std::vector<Stop>& stops) {
  stops.clear();
  for (size_t found = line.find("asm"); found != std::string_view::npos;
       found = line.find("asm", found + 1)) {
    if (found >= 5 && line.substr(found - 5, 8) == "__endasm") {
      stops.push_back({found - 5, 8, Mark::BlockEnd});
    } else if (found >= 2 && wordAt(line, found - 2, "__asm")) {
      stops.push_back({found - 2, 5, Mark::BlockStart});
    } else if (found >= 2 && wordAt(line, found - 2, "__asm__")) {
      stops.push_back({found - 2, 7, Mark::Call});
    }
  }
  if (stops.empty() && !inBlock) return;
  const size_t words = stops.size();
  for (size_t at = line.find(';'); at != std::string_view::npos; at = line.find(';', at + 1))
    stops.push_back({at, 1, Mark::Semicolon});
  std::inplace_merge(stops.begin(), stops.begin() + words, stops.end(),
                     [](const Stop& a, const Stop& b) { return a.at < b.at; });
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

size_t callComments(std::string_view line, size_t behindKeyword,
                    std::vector<std::pair<size_t, size_t>>& comments) {
  comments.clear();
  size_t at = skipBlanks(line, behindKeyword);
  if (at == line.size() || line[at] != '(') return std::string_view::npos;
  char quote = 0;      // the assembler quote in hand
  size_t comment = 0;  // where the assembler comment in hand started on this literal
  bool inComment = false;
  at = skipBlanks(line, at + 1);
  for (;;) {
    if (at == line.size()) break;
    // A comment that ran up to a literal's end was cut there: the literal's
    // closing quote lies behind it.
    if (line[at] == ')') return at + 1;
    if (line[at] != '"') break;
    size_t q = at + 1;
    if (inComment) comment = q;
    for (;; ++q) {
      if (q == line.size()) return comments.clear(), std::string_view::npos;
      const char c = line[q];
      if (c == '"') break;
      if (c == '\\') {
        if (q + 1 == line.size()) return comments.clear(), std::string_view::npos;
        const char escaped = line[++q];
        if (escaped == 'n') {
          if (inComment) comments.push_back({comment, q - 1});
          inComment = false;
          quote = 0;
        } else if (!inComment && escaped == '"') {
          quote = quote == '"' ? 0 : quote ? quote : '"';
        }
        continue;
      }
      if (inComment) continue;
      if (c == '\'') {
        quote = quote == '\'' ? 0 : quote ? quote : '\'';
      } else if (c == ';' && !quote) {
        inComment = true;
        comment = q;
      }
    }
    if (inComment) comments.push_back({comment, q});
    at = skipBlanks(line, q + 1);
  }
  comments.clear();
  return std::string_view::npos;
}

}  // namespace mcuclean::inline_asm
