// What the literal-aware filters share: a marker inside a quoted string or a
// literal starts no comment, and each filter can note where its reading
// departs from the purely textual one. Internal to the core.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strip/comment_pieces.h"
#include "strip/filters.h"
#include "strip/line_shape.h"

namespace mcuclean {

// What a cause says. A text the filter spells out as a literal, or one of
// static storage named by fixed(), is held where it lies; any other text is
// owned. A file may note a cause on every few lines, and most say one of a
// few texts: those cost no allocation.
class CauseText {
 public:
  CauseText() = default;
  CauseText(std::string text) : owned_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  // Only for a string literal (an array that lives as long as the program).
  template <size_t N>
  CauseText(const char (&literal)[N])  // NOLINT(google-explicit-constructor)
      : fixed_(literal) {}
  static CauseText fixed(std::string_view text) {
    CauseText fixed;
    fixed.fixed_ = text;
    return fixed;
  }

  std::string_view view() const { return fixed_.data() ? fixed_ : std::string_view(owned_); }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  friend bool operator==(const CauseText& a, const CauseText& b) { return a.view() == b.view(); }

 private:
  std::string_view fixed_;  // with no data for an owned text
  std::string owned_;
};

// A place where the literal-aware reading of a line departs from the purely
// textual one, noted while the line is filtered.
struct Cause {
  size_t line = 0;    // lines the filter had finished before this one (0 for the first)
  size_t column = 0;  // 1-based byte column in the line without its CRs
  CauseText text;
  // Reported on its line whatever the two readings give there: a place where
  // both cut the same, and what follows the cut still matters to a tool.
  bool standsAlone = false;
};

// A line that a literal-aware filter read byte event by byte event, as a
// report asks for them (LiteralFilter::recordEventLines): every line on which
// a filter that records them notes a cause is one. Its place in the bulk
// call's input and output, and where the reading stood at its start and
// behind it, as blockStateBetweenLines() says.
struct EventLine {
  size_t line = 0;  // lines the filter had finished before it
  const char* begin = nullptr;
  const char* end = nullptr;  // where the next line starts
  const char* outBegin = nullptr;
  const char* outEnd = nullptr;  // its CR LF included
  std::optional<bool> before, after;
};

// What every literal-aware filter shares with the default filters: one output
// line per input line, each ending in CR LF in bulk; CRs are not part of a
// line, so a marker split by CRs is a marker; the output is cut before its
// first NUL byte and is empty for a line whose first byte is NUL (NUL is an
// ordinary byte to the scan); a line whose output runs to the end of the line
// ends in one added space, a line whose output ends at a comment does not.
// That is the default shape (LineShape in "strip/line_shape.h"), which a
// filter takes when it stands in for the default reading (shapeLinesAs).
// Otherwise it writes the quote-aware shape: a line comes out as its bytes
// less its comments, NUL included, and gets no space.
//
// The usual line of a bulk call is taken in one step, the others byte event by
// byte event; a filter made with quickLines false takes every line byte event
// by byte event, so that tests and fuzz targets can hold the two against each
// other. Both give the same output.
//
// As a CommentReader, a literal-aware filter says where the comments lie as
// its own reading sees them: the per-line path notes each piece as the scan
// meets it (the one-step path stays off meanwhile). A comment that runs to the
// end of its line takes the appended space with it where the shape appends one.
class LiteralFilter : public LineFilter, public CommentReader {
 public:
  void readLine(std::string_view extended, std::string& output, CommentPieces& pieces) final {
    pieces.clear();
    pieces_ = &pieces;
    filterLine(extended, output);
    pieces_ = nullptr;
    const size_t lineEnd = shape_.blankAppended ? extended.size() : extended.size() - 1;
    // Only the last pieces can run to the line's end.
    for (size_t i = 0; i < pieces.unpackedCount(); ++i) {
      CommentPiece& piece = pieces.unpacked()[i];
      if (piece.end != kRunsToLineEnd) continue;
      piece.end = lineEnd;
      piece.outSize = output.size() > piece.outAt ? output.size() - piece.outAt : 0;
    }
  }

  // The shape of the lines it writes: kQuoteAwareShape unless set.
  void shapeLinesAs(LineShape shape) { shape_ = shape; }
  LineShape lineShape() const { return shape_; }
  bool nulEndsLine() const override { return shape_.nulEndsLine; }
  // Both bases ask these; the C/C++ filter holds a byte back.
  bool holdsByteForNextLine() const override { return false; }
  void putBackHeldByte(std::string& /*output*/) const override {}

  // When on, the filter notes a Cause for each place where it departs from
  // the purely textual reading: a marker inside a literal, a block comment
  // removed between two non-blank bytes, a comment continued by a splice, a
  // marker split by a splice.
  void noteCauses(bool on) { noting_ = on; }
  // The causes noted since the last call, in line order: of a line with
  // more than two, its first and its last.
  std::vector<Cause> takeCauses() { return std::move(causes_); }
  // The same into `into`, whose room the filter keeps for the next causes.
  void takeCauses(std::vector<Cause>& into) {
    into.clear();
    into.swap(causes_);
  }
  // When on while causes are noted, the output is only held against the
  // default reading's and never written: a filter may leave out a space it
  // puts where a comment was removed wherever, once blanks are collapsed, the
  // space changes nothing (next to a blank, or at either end of the line).
  void leaveOutIdleSpaces(bool on) { idleSpacesOut_ = on; }

  // True for a filter that, noting causes and leaving out idle spaces, reads
  // a run of lines byte for byte as the default reading does when it notes no
  // cause there and both readings stand alike at the run's start and end:
  // a report then needs the default reading only where a cause was noted.
  // (The Delphi report asks the same of its readings through PascalPlace,
  // "strip/pascal_standing.h": there the default output is read again the
  // compiler's way, so two Pascal readings must stand alike, which takes a
  // PascalStanding, not the one bit a default reading holds here.)
  virtual bool readsAsDefaultWhereQuiet() const { return false; }
  // Where such a filter stands between two lines: true inside a block
  // comment, false in code, and empty in any other state (a literal, a
  // comment or a marker going on from the line before), where the default
  // reading cannot be said to stand alike.
  virtual std::optional<bool> blockStateBetweenLines() const { return std::nullopt; }
  // While `into` is set, a filter that records them adds each line it reads
  // byte event by byte event to it, in bulk calls and per line alike; the
  // caller empties it. A report then reads the default way only the lines
  // with causes, each from where the literal-aware reading stood before it.
  // A filter that records none leaves it empty.
  void recordEventLines(std::vector<EventLine>* into) { eventLines_ = into; }

 protected:
  // While readLine runs, the scan notes each comment it meets. Positions
  // count the bytes of the line and of its output from their starts; a piece
  // that is not closed on the line runs to its end, and one that `closes`
  // there without a closer (a line comment) does too.
  bool readingComments() const { return pieces_ != nullptr; }
  void commentOpens(size_t at, size_t outAt, bool afterCut, bool block, size_t markerSize,
                    bool closes = false) {
    CommentPiece piece;
    piece.begin = at;
    piece.end = kRunsToLineEnd;
    piece.outAt = outAt;
    piece.opens = true;
    piece.closes = closes;
    piece.block = block;
    piece.afterCut = afterCut;
    piece.markerSize = markerSize;
    pieces_->push_back(piece);
  }
  // The comment in hand goes on from the line before.
  void commentGoesOn(bool afterCut, bool block, bool closes = false) {
    CommentPiece piece;
    piece.end = kRunsToLineEnd;
    piece.closes = closes;
    piece.block = block;
    piece.afterCut = afterCut;
    pieces_->push_back(piece);
  }
  // The last comment noted ends before `after`, its output before `outEnd`.
  void commentCloses(size_t after, size_t outEnd) {
    CommentPiece& piece = pieces_->back();
    piece.end = after;
    piece.closes = true;
    piece.outSize = outEnd > piece.outAt ? outEnd - piece.outAt : 0;
  }
  // The last comment noted starts with a '/' held back from the line before.
  void commentAfterHeldSlash() { pieces_->back().slashBefore = true; }
  // The last comment noted goes on in the next line after all (a splice).
  void commentContinues() { pieces_->back().closes = false; }
  // The last comment noted runs to the line's end, where the output holds
  // bytes for it up to `outEnd` (the splice that ends the line inside it).
  void commentHeldUpTo(size_t outEnd) {
    CommentPiece& piece = pieces_->back();
    piece.outSize = outEnd > piece.outAt ? outEnd - piece.outAt : 0;
  }
  // The last comment noted lies inside the one before, which goes on to the
  // line's end as a line comment.
  void commentMergesBack() {
    pieces_->pop_back();
    pieces_->back().end = kRunsToLineEnd;
    pieces_->back().closes = true;
  }

  LineShape shape_ = kQuoteAwareShape;
  bool noting_ = false;
  bool idleSpacesOut_ = false;
  std::vector<Cause> causes_;
  std::vector<EventLine>* eventLines_ = nullptr;

 private:
  static constexpr size_t kRunsToLineEnd = static_cast<size_t>(-1);
  CommentPieces* pieces_ = nullptr;
};

}  // namespace mcuclean
