// Where a filter's own reading puts the comments of a line: what the keep
// rules need to keep a comment instead of cutting it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A filter that can say where its comments lie. It reads exactly as its
// LineFilter::filterLine does and carries the same state from line to line.
class CommentReader {
 public:
  virtual ~CommentReader() = default;
  // As filterLine, and replaces `pieces` with the line's comment pieces in
  // line order.
  virtual void readLine(std::string_view extended, std::string& output,
                        std::vector<CommentPiece>& pieces) = 0;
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
