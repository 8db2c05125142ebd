#include "quoted_name.h"

#include <algorithm>
#include <cstdio>

#include "user_characters.h"

namespace mcuclean {

namespace {

bool isPrintableAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7f;
}

// The bytes of `name` cut into characters: each piece printable or not.
class Characters {
 public:
  explicit Characters(std::string_view name) : name_(name) {}

  // The length of the character at `at`, setting `printable`; a byte that
  // starts no complete character is one unprintable piece of its own.
  size_t next(size_t at, bool& printable) {
    if (isPrintableAscii(name_[at])) {
      printable = true;
      return 1;
    }
    const size_t length = reading_.next(name_.data() + at, name_.size() - at, printable);
    if (length == 0) {
      printable = false;
      return 1;
    }
    return length;
  }

 private:
  std::string_view name_;
  UserCharacters reading_;
};

}  // namespace

std::string quotedName(std::string_view name) {
  if (std::all_of(name.begin(), name.end(), isPrintableAscii)) return std::string(name);
  Characters characters(name);
  bool anyUnprintable = false;
  for (size_t at = 0; at < name.size() && !anyUnprintable;) {
    bool printable = false;
    at += characters.next(at, printable);
    anyUnprintable = !printable;
  }
  if (!anyUnprintable) return std::string(name);
  // Printable runs go in '...', the bytes of the others in $'...', each run
  // closed where the other kind starts.
  enum class Run { None, Printable, Escaped };
  std::string quoted;
  Run run = Run::None;
  for (size_t at = 0; at < name.size();) {
    bool printable = false;
    const size_t length = characters.next(at, printable);
    const Run kind = printable ? Run::Printable : Run::Escaped;
    if (kind != run) {
      if (run != Run::None) quoted += '\'';
      quoted += printable ? "'" : "$'";
      run = kind;
    }
    for (size_t i = at; i < at + length; ++i) {
      if (!printable) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(name[i]));
        quoted += octal;
      } else if (name[i] == '\'') {
        quoted += "'\\''";
      } else {
        quoted += name[i];
      }
    }
    at += length;
  }
  quoted += '\'';
  return quoted;
}

}  // namespace mcuclean
