/*
 * Gives C/C++ its own comment reader and line filter, and passes any other remover on to the
 * marker versions, which receive it as their argument.
 */
#include "strip/filters.h"

#include <memory>

#include "strip/comment_pieces.h"
#include "strip/cpp_filter.h"
#include "strip/marker_filter.h"

namespace mcuclean {

std::unique_ptr<CommentReader> makeCommentReader(Remover remover) {
  if (remover == Remover::Cpp) return makeCppCommentReader();
  return makeMarkerCommentReader(remover);
}

std::unique_ptr<LineFilter> makeLineFilter(Remover remover) {
  if (remover == Remover::Cpp) return makeCppFilter();
  return makeMarkerFilter(remover);
}

}  // namespace mcuclean
