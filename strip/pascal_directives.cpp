#include "strip/pascal_directives.h"

#include <utility>
#include <vector>

#include "strip/ascii_case.h"
#include "strip/byte_classes.h"
#include "strip/pascal_mode.h"

namespace mcuclean {

namespace {

// The modes a command line may name, in the order its messages list them.
constexpr std::pair<std::string_view, PascalMode> kModeNames[] = {
    {"delphi", PascalMode::Delphi}, {"objfpc", PascalMode::ObjFpc}, {"fpc", PascalMode::Fpc},
    {"tp", PascalMode::Tp},         {"macpas", PascalMode::MacPas}, {"iso", PascalMode::Iso}};

// A directive's words, read from its text behind the '$'.
class DirectiveWords {
 public:
  explicit DirectiveWords(std::string_view text) : text_(text) {}
  std::string_view name() {
    const size_t from = next_;
    while (next_ < text_.size() && isNameByte(text_[next_])) ++next_;
    return text_.substr(from, next_ - from);
  }
  void skipBlanks() {
    while (next_ < text_.size() && (text_[next_] == ' ' || text_[next_] == '\t')) ++next_;
  }
  char peek() const { return next_ < text_.size() ? text_[next_] : '\0'; }
  size_t at() const { return next_; }

 private:
  std::string_view text_;
  size_t next_ = 0;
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
    if (equalsFoldingAsciiCapitals(state, "on")) return true;
    if (equalsFoldingAsciiCapitals(state, "off")) return false;
    return std::nullopt;
  }
  if (next == '*' || next == '}' || next == '+') return true;
  if (next == '-') return false;
  return std::nullopt;
}

}  // namespace

std::optional<PascalMode> pascalModeNamed(std::string_view name) {
  for (const auto& [lower, mode] : kModeNames)
    if (equalsFoldingAsciiCapitals(name, lower)) return mode;
  return std::nullopt;
}

std::vector<std::string_view> pascalModeNames() {
  std::vector<std::string_view> names;
  for (const auto& entry : kModeNames) names.push_back(entry.first);
  return names;
}

bool nestsInMode(PascalMode mode) { return mode == PascalMode::ObjFpc || mode == PascalMode::Fpc; }

std::optional<bool> nestsInModeNamed(std::string_view name) {
  if (const auto mode = pascalModeNamed(name)) return nestsInMode(*mode);
  // The names only a directive gives: the compiler's own default mode is fpc.
  if (equalsFoldingAsciiCapitals(name, "default")) return true;
  for (std::string_view flat : {"delphiunicode", "extendedpascal"})
    if (equalsFoldingAsciiCapitals(name, flat)) return false;
  return std::nullopt;
}

bool definesMacro(std::string_view text) {
  DirectiveWords words(text);
  const std::string_view directive = words.name();
  if (!equalsFoldingAsciiCapitals(directive, "define") &&
      !equalsFoldingAsciiCapitals(directive, "definec"))
    return false;
  words.skipBlanks();
  if (words.name().empty()) return false;
  words.skipBlanks();
  return words.peek() == ':' && text.substr(words.at()).starts_with(":=");
}

std::optional<bool> nestingSetByDirective(std::string_view text) {
  DirectiveWords words(text);
  const std::string_view directive = words.name();
  const bool mode = equalsFoldingAsciiCapitals(directive, "mode");
  if (!mode && !equalsFoldingAsciiCapitals(directive, "modeswitch")) return std::nullopt;
  words.skipBlanks();
  const std::string_view name = words.name();
  if (mode) return nestsInModeNamed(name);
  if (!equalsFoldingAsciiCapitals(name, "nestedcomments")) return std::nullopt;
  return switchState(words);
}

}  // namespace mcuclean
