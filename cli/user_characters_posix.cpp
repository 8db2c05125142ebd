/*
 * Installs the environment's character set on the calling thread for an object's lifetime and
 * decodes single characters in it. Objects must end on the thread that made them, in reverse
 * order.
 */
#include <locale.h>

#include <cwchar>
#include <cwctype>

#include "user_characters.h"

namespace mcuclean {

namespace {

// The environment's character set: the names are shown to the user's terminal.
locale_t userCharacterSet() {
  static const locale_t user = [] {
    locale_t found = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    // An environment naming an unknown locale falls back to "C".
    return found ? found : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return user;
}

}  // namespace

UserCharacters::UserCharacters() : previous_(::uselocale(userCharacterSet())) {}

UserCharacters::~UserCharacters() { ::uselocale(static_cast<locale_t>(previous_)); }

size_t UserCharacters::next(const char* bytes, size_t size, bool& printable) const {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const size_t length = std::mbrtowc(&wide, bytes, size, &state);
  // Invalid and incomplete sequences return huge size_t values, above size; a NUL gives 0. Then
  // printable stays untouched.
  if (length == 0 || length > size) return 0;
  printable = std::iswprint(static_cast<wint_t>(wide)) != 0;
  return length;
}

}  // namespace mcuclean
