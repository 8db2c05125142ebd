// Assembler embedded in C for the 8051: where its blocks start and end in a
// line, and which bytes of them are assembler comments. Internal to the core.
//
// The forms read: "__asm ... __endasm" (SDCC; the compiler's lexer takes the
// text after the keyword up to the first "__endasm", whatever quotes or
// identifiers hold it), "__asm__(\"...\")" (SDCC; the assembler text is the
// string literals' contents), and the lines between "#pragma asm" and
// "#pragma endasm" (other 8051 compilers). Inside, ';' starts an assembler
// comment that runs to the end of the assembler line, unless it stands in an
// assembler string or character constant.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace mcuclean::inline_asm {

enum class Mark : unsigned char {
  BlockStart,  // the keyword "__asm"
  BlockEnd,    // "__endasm"
  Call,        // the keyword "__asm__"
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
// wherever it stands, as the compiler's lexer reads a block.
void findStops(std::string_view line, bool inBlock, std::vector<Stop>& stops);

// Whether `line` is a "#pragma asm" or "#pragma endasm" directive (blanks
// around '#' and between the words allowed, anything but an identifier byte
// behind the last word).
enum class Pragma : unsigned char { None, Asm, EndAsm };
Pragma pragmaOf(std::string_view line);

// The call whose keyword "__asm__" ends at `behindKeyword` in `line`, when
// its '(', its string literals (plain ones: no prefix, no splice) and its ')'
// all lie in the line: fills `comments` with the ranges [from, to) of the
// literals' bytes that are assembler comments, and returns the offset
// behind ')'. Returns npos for any other call, leaving `comments` empty. An
// assembler line ends at a "\n" escape and at the call's end; the literals
// join into one text, so a comment in one goes on in the next.
size_t callComments(std::string_view line, size_t behindKeyword,
                    std::vector<std::pair<size_t, size_t>>& comments);

}  // namespace mcuclean::inline_asm
