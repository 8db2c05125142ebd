// The C/C++ remover's filter: "//" line comments and "/*" ... "*/" block
// comments, with a block state carried from line to line.
#pragma once

#include <memory>

#include "strip/filters.h"

namespace mcuclean {

// A filter whose state says whether a block comment is open; it starts outside
// one, and reset() returns it there. Each extended line is scanned from its
// first byte on, matching the markers byte for byte, with no regard for quotes
// or nesting:
// - outside a block, the text up to the first "//" or "/*" is kept; "//" drops
//   the rest of the line, "/*" opens a block and the scan goes on behind it;
//   with neither, the rest of the line is kept, up to and including the
//   appended space;
// - inside a block, everything up to and including the first "*/" is dropped,
//   the block closes and the scan goes on behind it; with no "*/", the rest of
//   the line is dropped and the block stays open.
// So a "*/" outside a block is ordinary text and "/*/" opens without closing.
// The output is the kept text cut before its first NUL byte; a line whose first
// byte is NUL gives the empty text. NUL is an ordinary byte to the scan, so the
// state after a line does not depend on where NULs stand. The filter is a
// BlockState ("strip/block_state.h") as well.
std::unique_ptr<LineFilter> makeCppFilter();

class CommentReader;
// The same filter as a reader of where its comments lie.
std::unique_ptr<CommentReader> makeCppCommentReader();

}  // namespace mcuclean
