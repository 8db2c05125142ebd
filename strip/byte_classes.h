// The classes of single bytes that the readings of every language share:
// blanks, digits and the bytes of names. Only ASCII bytes belong to a class
// unless its comment says otherwise, whatever the locale. The case folding of
// names is "strip/ascii_case.h". Internal to the core.
#pragma once

#include "strip/always_inline.h"

namespace mcuclean {

// The blanks within a line: space, tab, VT and FF.
MCUCLEAN_INLINE constexpr bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

MCUCLEAN_INLINE constexpr bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10u; }

MCUCLEAN_INLINE constexpr bool isHexDigit(char c) {
  return isDigit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 6u;
}

// The bytes that start a name of the configuration tags and of Pascal's
// directives: ASCII letters and '_'.
MCUCLEAN_INLINE constexpr bool isNameStart(char c) {
  return static_cast<unsigned>((c | 0x20) - 'a') < 26u || c == '_';
}

// The bytes of such a name: those, and digits.
MCUCLEAN_INLINE constexpr bool isNameByte(char c) { return isNameStart(c) || isDigit(c); }

// The bytes of a C/C++ identifier or preprocessing number: those of a name,
// '$', and every byte from 0x80 on (the UTF-8 of extended characters).
MCUCLEAN_INLINE constexpr bool isIdentifierByte(unsigned char c) {
  return isNameByte(static_cast<char>(c)) || c == '$' || c >= 0x80;
}

}  // namespace mcuclean
