// Where the kept comments of a line lie. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
// A line with at most one span holds it in place, so that lines waiting in
// a queue cost little.
class KeptSpans {
 public:
  void add(KeptSpan span) {
    if (!parts_ && lone_.begin == lone_.end) {
      lone_ = span;
    } else {
      parts().spans.push_back(span);
    }
  }
  // Takes the pieces; bit i % 64 of kept[i / 64] says whether piece i is kept.
  void takePieces(CommentPieces& pieces, HeldArray<uint64_t>& kept) {
    parts().pieces = std::move(pieces);
    parts().kept = std::move(kept);
  }
  // Whether byte `at` of the extended line lies in a kept comment.
  bool holds(size_t at) const {
    if (at >= lone_.begin && at < lone_.end) return true;
    if (!parts_) return false;
    for (const KeptSpan& span : parts_->spans)
      if (at >= span.begin && at < span.end) return true;
    size_t index = 0;
    for (CommentPieces::Cursor cursor(parts_->pieces); !cursor.done(); ++index) {
      const CommentPiece piece = cursor.next();
      if ((parts_->kept[index / 64] >> (index % 64) & 1) && at >= piece.begin && at < piece.end)
        return true;
    }
    return false;
  }
  // Whether it holds no span and no piece.
  bool empty() const { return !parts_ && lone_.begin == lone_.end; }
  // Whether it holds at most the one span, `lone()`.
  bool isLone() const { return !parts_; }
  KeptSpan lone() const { return lone_; }
  // Empties it and lets its memory go.
  void clear() {
    lone_ = {0, 0};
    parts_.reset();
  }

 private:
  struct Parts {
    std::vector<KeptSpan> spans;
    CommentPieces pieces;
    HeldArray<uint64_t> kept;
  };
  Parts& parts() {
    if (!parts_) parts_ = std::make_unique<Parts>();
    return *parts_;
  }
  KeptSpan lone_ = {0, 0};  // the first span, while it is the only one
  std::unique_ptr<Parts> parts_;
};

}  // namespace mcuclean
