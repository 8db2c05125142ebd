#include <windows.h>

#include <cwctype>

#include "user_characters.h"

namespace mcuclean {

UserCharacters::UserCharacters() = default;
UserCharacters::~UserCharacters() = default;

// Names are UTF-8 here whatever the code page; a character is the shortest
// run of bytes that Windows decodes as UTF-8.
size_t UserCharacters::next(const char* bytes, size_t size, bool& printable) const {
  for (size_t length = 1; length <= 4 && length <= size; ++length) {
    wchar_t wide[2];
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes,
                                          static_cast<int>(length), wide, 2);
    if (count <= 0) continue;
    // A character beyond the basic plane comes as a surrogate pair, which
    // iswprint cannot judge: it is taken as printable.
    printable = count == 2 || std::iswprint(static_cast<wint_t>(wide[0])) != 0;
    return length;
  }
  return 0;
}

}  // namespace mcuclean
