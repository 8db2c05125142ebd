// Where the kept comments of a line lie. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "strip/comment_pieces.h"
#include "strip/held_array.h"

namespace mcuclean {

// The bytes of a line that a kept comment covers, [begin, end) in the
// extended line.
struct KeptSpan {
  size_t begin;
  size_t end;
};

// The kept comments of one line, in line order: spans added one by one, or
// the packed pieces of a line of many comments together with a bit for each
// that is kept, so that a line of many kept comments holds no span apiece.
class KeptSpans {
 public:
  void add(KeptSpan span) { spans_.push_back(span); }
  // Takes the pieces; bit i % 64 of kept[i / 64] says whether piece i is kept.
  void takePieces(CommentPieces& pieces, HeldArray<uint64_t>& kept) {
    pieces_ = std::move(pieces);
    kept_ = std::move(kept);
  }
  bool empty() const { return spans_.empty() && kept_.empty(); }
  // Whether byte `at` of the extended line lies in a kept comment.
  bool holds(size_t at) const {
    for (const KeptSpan& span : spans_)
      if (at >= span.begin && at < span.end) return true;
    size_t index = 0;
    for (CommentPieces::Cursor cursor(pieces_); !cursor.done(); ++index) {
      const CommentPiece piece = cursor.next();
      if ((kept_[index / 64] >> (index % 64) & 1) && at >= piece.begin && at < piece.end)
        return true;
    }
    return false;
  }
  // Empties it and lets its memory go.
  void clear() { *this = KeptSpans(); }

 private:
  std::vector<KeptSpan> spans_;
  CommentPieces pieces_;
  HeldArray<uint64_t> kept_;
};

}  // namespace mcuclean
