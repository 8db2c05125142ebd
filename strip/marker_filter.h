// The filter of the removers that cut each line at its first comment marker:
// ';' for A51, "//" for Delphi. Internal to the core.
#pragma once

#include <memory>

#include "strip/comment_pieces.h"
#include "strip/filters.h"
#include "strip/removers.h"

namespace mcuclean {

// Cuts every line at its first marker of `remover` (A51 or Delphi): the text
// before the marker, or the whole line and one space when there is none, in
// both cases cut before the first NUL byte. Nothing is carried from line to
// line. The filter is a BlockState ("strip/block_state.h") that never has a
// block open.
std::unique_ptr<LineFilter> makeMarkerFilter(Remover remover);

// The same filter as a reader of where its comments lie: each runs from its
// marker to the line's end.
std::unique_ptr<CommentReader> makeMarkerCommentReader(Remover remover);

}  // namespace mcuclean
