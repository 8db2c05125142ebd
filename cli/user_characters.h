// Characters as the user's terminal reads a name's bytes, one file per
// platform: the environment's locale on POSIX (user_characters_posix.cpp),
// UTF-8, the encoding of every name, on Windows (user_characters_windows.cpp).
#pragma once

#include <cstddef>

namespace mcuclean {

// While one lives, next() reads the user's character set, whatever the
// program set as its own locale.
class UserCharacters {
 public:
  UserCharacters();
  ~UserCharacters();
  UserCharacters(const UserCharacters&) = delete;
  UserCharacters& operator=(const UserCharacters&) = delete;

  // The length of the character the `size` bytes at `bytes` start with, and
  // whether it is printable; 0 when they start no complete character.
  size_t next(const char* bytes, size_t size, bool& printable) const;

 private:
  void* previous_ = nullptr;  // the thread's locale before, on POSIX
};

}  // namespace mcuclean
