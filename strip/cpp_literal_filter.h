// The literal-aware reading of C and C++. Internal to the core.
#pragma once

#include <memory>

#include "strip/literal_filter.h"

namespace mcuclean {

// Comments as translation phases 1-3 remove them. String literals and
// character literals with their escapes and any encoding prefix, raw strings
// R"d(...)d" (also uR, UR, LR, u8R; they may span lines, and no splice or
// escape counts inside them), digit separators (1'000 opens no literal), and
// backslash-newline splices: a line whose last byte is '\' continues on the
// next line, so a "//" comment ending in '\' makes the next line comment too
// (it comes out empty), and a literal ending in '\' goes on in the next line.
// A quote not closed before the end of its line (after splices) ends there;
// the next line starts outside any literal. A block comment that closes on
// the line it opened on becomes one space; one that spans lines ends its first
// line's output before the opener, the lines inside come out empty, and the
// last one continues right after the closer (the line end stands for the
// space). A marker split by a splice is a marker, but a line's output is
// decided before the next line is read: a '/' that ends its line before a
// splice stays in that line's output, and the next line starts with the
// comment that its first byte ('/' or '*') completes; "*\" + "/" closes a
// block. Not read across a splice: encoding and raw prefixes, and the digits
// before a digit separator. Trigraphs are not replaced, and "<...>" after
// #include is not a literal. A line ending in code or in a literal gets the
// added space, except one whose output ends in a backslash: that line's splice
// stays backslash, line end, so that the target builds without the compilers'
// warning about a space between the two. A backslash ending a line inside a
// raw string splices nothing, yet its line gets no space either: the string
// then keeps its backslash and line end as they were, and compilers warn
// about a space there too. Every other line of a raw string spanning lines
// holds the space and CR LF. An output only compared (causes noted, idle
// spaces left out) keeps the space behind a backslash too.
// With keepColumns, a removed comment that closes on its line leaves one blank
// per byte it held on that line (a tab stays a tab, a CR leaves nothing) in
// place of the one space or nothing it leaves without, so every byte after it
// keeps its column; a comment that runs to its line's end is cut as without.
// With asmComments, the assembler comments inside 8051 inline assembler go
// too (see "strip/inline_asm.h"): in a block, a ';' in code starts a comment
// that runs to the line's end or to the "__endasm" that ends the block, and
// the line's output ends before it as at a "//" comment; C comments and
// literals are read inside as outside (a ';' inside a quote, as C reads
// quotes, starts nothing), and a line that ends in a splice keeps its
// assembler comment. In the strings of an "__asm__(...)" call that lies in
// one line, an assembler comment's bytes go and the quotes stay.
std::unique_ptr<LiteralFilter> makeCppLiteralFilter(bool quickLines = true,
                                                    bool keepColumns = false,
                                                    bool asmComments = false);

}  // namespace mcuclean
