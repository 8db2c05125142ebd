// Where a filter's own reading puts the comments of a line: what the keep
// rules need to keep a comment instead of cutting it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "strip/held_array.h"
#include "strip/removers.h"

namespace mcuclean {

// The part of one comment that lies on one line. Positions count the bytes
// of the extended line (the line without CRs, one space appended) and of the
// output the filter gave for it.
struct CommentPiece {
  size_t begin = 0;       // the comment's first byte on this line: its marker, or 0
  size_t end = 0;         // behind its last byte on this line: behind its closer, or the
                          // line's end (the appended space included) when it runs to it
  size_t outAt = 0;       // where the comment stands in the output
  size_t outSize = 0;     // output bytes that stand for it (a block comment read as one space)
  bool opens = false;     // the comment starts on this line
  bool closes = false;    // it ends on this line; else it goes on in the next
  bool block = false;     // "/*" ... "*/"; else a comment that runs to its line's end
  bool afterCut = false;  // a NUL has ended the line's output before the comment
  size_t markerSize = 0;  // bytes of its opening marker (";", "//", "/*"), when it opens here
  // Its first '/' ended the line before, behind a splice, and the reader held
  // it back from that line's output (see CommentReader::holdsByteForNextLine).
  bool slashBefore = false;
};

// A line's comment pieces, held in a few bytes each: a line of many short
// comments would otherwise hold several times its own size in pieces. A
// reader changes only the last two pieces it added (a piece it closes, or
// one it takes back into the one before); the earlier ones are packed, each
// against the one before it, and are read back in line order.
class CommentPieces {
 public:
  void clear();
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  void push_back(const CommentPiece& piece);
  // The last piece, which the reader may still change.
  CommentPiece& back() { return open_[openCount_ - 1]; }
  // Takes back the last piece; the one before becomes the last.
  void pop_back();
  // The pieces that are not packed yet: the last one or two.
  CommentPiece* unpacked() { return open_; }
  size_t unpackedCount() const { return openCount_; }

  // Reads the pieces in line order.
  class Cursor {
   public:
    explicit Cursor(const CommentPieces& pieces) : pieces_(pieces) {}
    bool done() const { return index_ == pieces_.count_; }
    CommentPiece next();

   private:
    const CommentPieces& pieces_;
    size_t index_ = 0;
    size_t at_ = 0;  // in packed_
    size_t end_ = 0;
    size_t outEnd_ = 0;
  };
  CommentPiece front() const { return Cursor(*this).next(); }

 private:
  static constexpr size_t kOpen = 2;
  void pack(const CommentPiece& piece);
  void unpackLast();

  HeldArray<unsigned char> packed_;
  size_t packedCount_ = 0;
  // Where the last packed piece begins, and what the one before it ended.
  size_t lastPackedAt_ = 0;
  size_t lastEndBefore_ = 0;
  size_t lastOutEndBefore_ = 0;
  bool lastPackedKnown_ = false;
  size_t end_ = 0;     // behind the last packed piece, in the line
  size_t outEnd_ = 0;  // and in the output
  CommentPiece open_[kOpen];
  size_t openCount_ = 0;
  size_t count_ = 0;
};

// A filter that can say where its comments lie. It reads exactly as its
// LineFilter::filterLine does and carries the same state from line to line.
class CommentReader {
 public:
  virtual ~CommentReader() = default;
  // As filterLine, and replaces `pieces` with the line's comment pieces in
  // line order.
  virtual void readLine(std::string_view extended, std::string& output, CommentPieces& pieces) = 0;
  // Whether its output ends before a line's first NUL, so that a NUL in a
  // kept comment ends it too.
  virtual bool nulEndsLine() const { return true; }
  // As LineFilter's: whether the output of the line just read lacks a byte
  // held for the next line, and that output with the byte put back.
  virtual bool holdsByteForNextLine() const { return false; }
  virtual void putBackHeldByte(std::string& /*output*/) const {}
};

// The default filter of `remover` as a reader: the purely textual cut.
std::unique_ptr<CommentReader> makeCommentReader(Remover remover);

}  // namespace mcuclean
