// Assembler embedded in C for the 8051: where its blocks start and end in a
// line, and which bytes of them are assembler comments. Internal to the core.
//
// The forms read: "__asm ... __endasm" (SDCC; the compiler's lexer takes the
// text after the keyword up to the first "__endasm", whatever quotes or
// identifiers hold it), and the lines between "#pragma asm" and
// "#pragma endasm" (other 8051 compilers). Inside, ';' starts an assembler
// comment that runs to the end of the assembler line, unless it stands in an
// assembler string or character constant. "__asm" followed, after blanks and
// qualifiers ("volatile", "goto", "inline" and their underscored forms), by
// '(' is GNU C's asm statement or asm label, as are "asm" and "__asm__": its
// strings are the assembler's text, where ';' separates instructions on most
// targets, so nothing of them is taken for a comment. "__asm" followed by
// '{' is another compiler's block, which this reading leaves alone.
//
// SDCC's lexer reads a block from the preprocessor's output, so a keyword
// block read from the source ends where that output could not hold it
// going on: with the directive it opened in (a macro's body), or at a
// conditional directive that ends or switches the group it opened in. There
// an "__asm" without its "__endasm" is another compiler's one-line form in a
// group SDCC never reads, and what follows is C again.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace mcuclean::inline_asm {

enum class Mark : unsigned char {
  BlockStart,  // the keyword "__asm"
  BlockEnd,    // "__endasm"
  Semicolon,   // ';'
};

// A place in a line that may start or end a block or an assembler comment.
struct Stop {
  size_t at;
  size_t size;
  Mark mark;
};

// Replaces `stops` with the places in `line` (without its LF) where a block
// keyword stands, in order, and with every ';' of the line when it holds one
// of them or `inBlock`. A keyword is a whole identifier; "__endasm" counts
// wherever it stands, as the compiler's lexer reads a block; "__asm" counts
// where no '(' or '{' follows it on the line, qualifiers aside.
void findStops(std::string_view line, bool inBlock, std::vector<Stop>& stops);

// Whether `line` is a "#pragma asm" or "#pragma endasm" directive (blanks
// around '#' and between the words allowed, anything but an identifier byte
// behind the last word).
enum class Pragma : unsigned char { None, Asm, EndAsm };
Pragma pragmaOf(std::string_view line);

// What a conditional directive on `line` does to its group: "#if",
// "#ifdef" and "#ifndef" open one, "#else" and the "#elif" forms switch it,
// "#endif" closes it.
enum class Conditional : unsigned char { None, Opens, Switches, Closes };
Conditional conditionalOf(std::string_view line);

}  // namespace mcuclean::inline_asm
