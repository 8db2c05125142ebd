// The literal-aware reading of C and C++. Internal to the core.
#pragma once

#include <memory>

#include "strip/literal_filter.h"

namespace mcuclean {

// Comments as translation phases 1-3 remove them. The rules, one by one:
// - Literals: string and character literals with their escapes and any
//   encoding prefix open no comment; nor do raw strings R"d(...)d" (also uR,
//   UR, LR, u8R), which may span lines and inside which no splice or escape
//   counts. A digit separator (1'000) opens no literal.
// - A quote not closed before the end of its line (after splices) ends there;
//   the next line starts outside any literal.
// - Splices: a line whose last byte, blanks and CRs aside, is '\' continues on
//   the next line (gcc takes blanks between the two for a splice too). A "//"
//   comment ending in '\' makes the next line comment too (it comes out
//   empty); a literal ending in '\' goes on in the next line.
// - Not read across a splice: encoding and raw prefixes, and the digits
//   before a digit separator.
// - A block comment that closes on the line it opened on becomes one space.
//   One that spans lines ends its first line's output before the opener, the
//   lines inside come out empty, and the last one continues right after the
//   closer (the line end stands for the space). In a directive (a line that
//   starts with '#' or "%:", and the lines it goes on into), which such a
//   comment does not end, every line that ends inside it ends in a splice, a
//   lone "\" (with keepColumns, in the column of the line's own splice),
//   behind one space on the opener's line.
// - A marker split by splices is a marker, and a comment starts at its first
//   '/'. A '/' that ends its line before a splice goes behind the splice,
//   where the next line's output starts with it, unless that line's first
//   byte ('/' or '*') completes a marker: then a block comment closing on that
//   line is one space there. Where the input ends instead, the '/' goes back
//   where it stood. An output only compared (causes noted, idle spaces left
//   out) leaves the '/' in its line. "*\" + "/" closes a block.
// - Inside the header name of a directive ("strip/cpp_header_names.h") a
//   marker starts nothing.
// - With trigraphs, "??/" is a backslash outside raw strings (escapes and
//   splices; its '/' starts no comment), as compilers read it where trigraphs
//   are replaced; without, it is itself, as in the GNU dialects.
// - The output has the filter's line shape (see "strip/literal_filter.h").
// - With keepColumns, a removed comment that closes on its line leaves one
//   blank per byte it held on that line (a tab stays a tab, a CR leaves
//   nothing) in place of the one space or nothing it leaves without, so every
//   byte after it keeps its column; a comment that runs to its line's end is
//   cut as without.
// - With asmComments, the assembler comments inside 8051 inline assembler go
//   too (see "strip/inline_asm.h"): in a block, a ';' in code starts a comment
//   that runs to the line's end or to the "__endasm" that ends the block, and
//   the line's output ends before it as at a "//" comment. C comments and
//   literals are read inside as outside (a ';' inside a quote, as C reads
//   quotes, starts nothing), and a line that ends in a splice keeps its
//   assembler comment. GNU C's asm statements are left as they are.
// - While causes are noted, each line whose reading depends on the dialect is
//   noted too: a "??/" that escapes or splices where trigraphs are replaced,
//   and a "//" followed by '*', which C89 reads as '/' and a block comment.
std::unique_ptr<LiteralFilter> makeCppLiteralFilter(bool quickLines = true,
                                                    bool keepColumns = false,
                                                    bool asmComments = false,
                                                    bool trigraphs = false);

}  // namespace mcuclean
