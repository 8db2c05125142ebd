#include "quoted_name.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace mcuclean {

namespace {

bool isPrintableAscii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7f;
}

// The environment's character set, whatever the program set as its own
// locale: the names are shown to the user's terminal.
locale_t userCharacterSet() {
  static const locale_t user = [] {
    locale_t found = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    return found ? found : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return user;
}

// The bytes of `name` cut into characters: each piece printable or not.
class Characters {
 public:
  explicit Characters(std::string_view name) : name_(name), previous_(::uselocale(userCharacterSet())) {}
  ~Characters() { ::uselocale(previous_); }
  Characters(const Characters&) = delete;
  Characters& operator=(const Characters&) = delete;

  // The length of the character at `at`, setting `printable`; a byte that
  // starts no complete character is one unprintable piece of its own.
  size_t next(size_t at, bool& printable) {
    if (isPrintableAscii(name_[at])) {
      printable = true;
      return 1;
    }
    std::mbstate_t state{};
    wchar_t wide = 0;
    const size_t length = std::mbrtowc(&wide, name_.data() + at, name_.size() - at, &state);
    if (length == 0 || length > name_.size() - at) {
      printable = false;
      return 1;
    }
    printable = std::iswprint(static_cast<wint_t>(wide)) != 0;
    return length;
  }

 private:
  std::string_view name_;
  locale_t previous_;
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
