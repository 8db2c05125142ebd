#include "strip/comment_pieces.h"

#include <cstdint>

namespace mcuclean {

namespace {

// A packed piece: one byte of flags, then LEB128 numbers. Positions are told
// against the piece before (its end, and its output's end): a comment and
// the code before it are mostly short, so most pieces take three bytes.
// Differences wrap modulo 2^64, so any positions come back as they went in.
enum Flag : unsigned char {
  kOpens = 1,
  kCloses = 2,
  kBlock = 4,
  kRare = 8,           // a second byte of flags follows
  kOutAtAsBegin = 16,  // its output starts as far behind the last as it does in the line
  kOutSizeOne = 32,    // else 0, unless the second byte says it follows
  kMarkerShift = 6,    // two bits: the marker's size, 3 when it follows
};
enum RareFlag : unsigned char { kAfterCut = 1, kSlashBefore = 2, kOutSizeFollows = 4 };

constexpr size_t kMostBytes = 2 + 5 * 10;

unsigned char* putNumber(unsigned char* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<unsigned char>(value);
  return out;
}

uint64_t takeNumber(const unsigned char*& in) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = *in++;
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return value;
  }
}

// A difference as an unsigned number, small either side of 0.
uint64_t zigzag(size_t difference) {
  const uint64_t value = difference;
  return (value << 1) ^ (0 - (value >> 63));
}
size_t unzigzag(uint64_t value) { return static_cast<size_t>((value >> 1) ^ (0 - (value & 1))); }

unsigned char* packPiece(unsigned char* out, const CommentPiece& piece, size_t endBefore,
                         size_t outEndBefore) {
  const size_t gap = piece.begin - endBefore;
  const bool outAtAsBegin = piece.outAt - outEndBefore == gap;
  const bool rare = piece.afterCut || piece.slashBefore || piece.outSize > 1;
  const unsigned markerCode = piece.markerSize < 3 ? static_cast<unsigned>(piece.markerSize) : 3;
  *out++ = static_cast<unsigned char>(
      (piece.opens ? kOpens : 0) | (piece.closes ? kCloses : 0) | (piece.block ? kBlock : 0) |
      (rare ? kRare : 0) | (outAtAsBegin ? kOutAtAsBegin : 0) |
      (piece.outSize == 1 ? kOutSizeOne : 0) | (markerCode << kMarkerShift));
  if (rare)
    *out++ = static_cast<unsigned char>((piece.afterCut ? kAfterCut : 0) |
                                        (piece.slashBefore ? kSlashBefore : 0) |
                                        (piece.outSize > 1 ? kOutSizeFollows : 0));
  if (markerCode == 3) out = putNumber(out, piece.markerSize);
  if (rare && piece.outSize > 1) out = putNumber(out, piece.outSize);
  out = putNumber(out, zigzag(gap));
  out = putNumber(out, zigzag(piece.end - piece.begin));
  if (!outAtAsBegin) out = putNumber(out, zigzag(piece.outAt - outEndBefore - gap));
  return out;
}

CommentPiece unpackPiece(const unsigned char*& in, size_t endBefore, size_t outEndBefore) {
  CommentPiece piece;
  const unsigned char flags = *in++;
  const unsigned char rare = flags & kRare ? *in++ : 0;
  piece.opens = flags & kOpens;
  piece.closes = flags & kCloses;
  piece.block = flags & kBlock;
  piece.afterCut = rare & kAfterCut;
  piece.slashBefore = rare & kSlashBefore;
  const unsigned markerCode = flags >> kMarkerShift;
  piece.markerSize = markerCode == 3 ? static_cast<size_t>(takeNumber(in)) : markerCode;
  piece.outSize =
      rare & kOutSizeFollows ? static_cast<size_t>(takeNumber(in)) : (flags & kOutSizeOne ? 1 : 0);
  const size_t gap = unzigzag(takeNumber(in));
  piece.begin = endBefore + gap;
  piece.end = piece.begin + unzigzag(takeNumber(in));
  piece.outAt = outEndBefore + gap + (flags & kOutAtAsBegin ? 0 : unzigzag(takeNumber(in)));
  return piece;
}

}  // namespace

void CommentPieces::clear() {
  packed_.clear();
  packedCount_ = 0;
  lastPackedKnown_ = false;
  end_ = outEnd_ = 0;
  openCount_ = 0;
  count_ = 0;
}

void CommentPieces::push_back(const CommentPiece& piece) {
  if (openCount_ == kOpen) {
    pack(open_[0]);
    open_[0] = open_[1];
    openCount_ = 1;
  }
  open_[openCount_++] = piece;
  ++count_;
}

void CommentPieces::pop_back() {
  --openCount_;
  --count_;
  if (openCount_ == 0 && packedCount_ > 0) unpackLast();
}

void CommentPieces::pack(const CommentPiece& piece) {
  unsigned char bytes[kMostBytes];
  const unsigned char* const end = packPiece(bytes, piece, end_, outEnd_);
  lastPackedAt_ = packed_.size();
  lastEndBefore_ = end_;
  lastOutEndBefore_ = outEnd_;
  lastPackedKnown_ = true;
  packed_.append(bytes, static_cast<size_t>(end - bytes));
  ++packedCount_;
  end_ = piece.end;
  outEnd_ = piece.outAt + piece.outSize;
}

// Readers take back at most one piece after each they add, so this runs
// with the last packed piece's place known; otherwise it is found again.
void CommentPieces::unpackLast() {
  if (!lastPackedKnown_) {
    const unsigned char* in = packed_.data();
    size_t end = 0, outEnd = 0;
    for (size_t i = 0; i + 1 < packedCount_; ++i) {
      const CommentPiece piece = unpackPiece(in, end, outEnd);
      end = piece.end;
      outEnd = piece.outAt + piece.outSize;
    }
    lastPackedAt_ = static_cast<size_t>(in - packed_.data());
    lastEndBefore_ = end;
    lastOutEndBefore_ = outEnd;
  }
  const unsigned char* in = packed_.data() + lastPackedAt_;
  open_[0] = unpackPiece(in, lastEndBefore_, lastOutEndBefore_);
  openCount_ = 1;
  packed_.truncate(lastPackedAt_);
  --packedCount_;
  end_ = lastEndBefore_;
  outEnd_ = lastOutEndBefore_;
  lastPackedKnown_ = false;
}

CommentPiece CommentPieces::Cursor::next() {
  if (index_ >= pieces_.packedCount_) return pieces_.open_[index_++ - pieces_.packedCount_];
  const unsigned char* in = pieces_.packed_.data() + at_;
  const CommentPiece piece = unpackPiece(in, end_, outEnd_);
  at_ = static_cast<size_t>(in - pieces_.packed_.data());
  end_ = piece.end;
  outEnd_ = piece.outAt + piece.outSize;
  ++index_;
  return piece;
}

}  // namespace mcuclean
