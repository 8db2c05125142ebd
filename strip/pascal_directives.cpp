#include <utility>

#include "strip/pascal_mode.h"
#include "strip/pascal_reading.h"

namespace mcuclean {

namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A directive's words, read from its text behind the '$'.
class DirectiveWords {
 public:
  explicit DirectiveWords(std::string_view text) : text_(text) {}
  std::string_view name() {
    const size_t from = at_;
    while (at_ < text_.size() && isNameByte(text_[at_])) ++at_;
    return text_.substr(from, at_ - from);
  }
  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  size_t at() const { return at_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// The state behind a mode switch's name, as the compiler reads it: "+", "-",
// nothing before the closer, or ON / OFF after blanks.
std::optional<bool> switchState(DirectiveWords& words) {
  const char next = words.peek();
  if (next == ' ' || next == '\t') {
    words.skipBlanks();
    const char c = words.peek();
    if (c == '*' || c == '}') return true;
    const std::string_view state = words.name();
    if (equalsIgnoringCase(state, "ON")) return true;
    if (equalsIgnoringCase(state, "OFF")) return false;
    return std::nullopt;
  }
  if (next == '*' || next == '}' || next == '+') return true;
  if (next == '-') return false;
  return std::nullopt;
}

}  // namespace

std::optional<PascalMode> pascalModeNamed(std::string_view name) {
  constexpr std::pair<std::string_view, PascalMode> kModes[] = {
      {"DELPHI", PascalMode::Delphi}, {"OBJFPC", PascalMode::ObjFpc}, {"FPC", PascalMode::Fpc},
      {"TP", PascalMode::Tp},         {"MACPAS", PascalMode::MacPas}, {"ISO", PascalMode::Iso}};
  for (const auto& [upper, mode] : kModes)
    if (equalsIgnoringCase(name, upper)) return mode;
  return std::nullopt;
}

bool nestsInMode(PascalMode mode) { return mode == PascalMode::ObjFpc || mode == PascalMode::Fpc; }

std::optional<bool> nestsInModeNamed(std::string_view name) {
  for (std::string_view nesting : {"DEFAULT", "FPC", "OBJFPC"})
    if (equalsIgnoringCase(name, nesting)) return true;
  for (std::string_view flat : {"DELPHI", "DELPHIUNICODE", "TP", "MACPAS", "ISO", "EXTENDEDPASCAL"})
    if (equalsIgnoringCase(name, flat)) return false;
  return std::nullopt;
}

bool definesMacro(std::string_view text) {
  DirectiveWords words(text);
  const std::string_view directive = words.name();
  if (!equalsIgnoringCase(directive, "DEFINE") && !equalsIgnoringCase(directive, "DEFINEC"))
    return false;
  words.skipBlanks();
  if (words.name().empty()) return false;
  words.skipBlanks();
  return words.peek() == ':' && text.substr(words.at()).starts_with(":=");
}

std::optional<bool> nestingSetByDirective(std::string_view text) {
  DirectiveWords words(text);
  const std::string_view directive = words.name();
  const bool mode = equalsIgnoringCase(directive, "MODE");
  if (!mode && !equalsIgnoringCase(directive, "MODESWITCH")) return std::nullopt;
  words.skipBlanks();
  const std::string_view name = words.name();
  if (mode) return nestsInModeNamed(name);
  if (!equalsIgnoringCase(name, "NESTEDCOMMENTS")) return std::nullopt;
  return switchState(words);
}

}  // namespace mcuclean
