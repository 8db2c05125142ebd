// Keeps the comments that the keep rules ask for: a reader says where each
// line's comments lie, the keeper decides which stay and writes them back into
// the line's output where the reader cut them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "strip/comment_pieces.h"
#include "strip/held_array.h"
#include "strip/keep_rules.h"
#include "strip/kept_spans.h"
#include "strip/waiting_lines.h"

namespace mcuclean {

// Called once per line, in line order, with the line's final output (cut
// before its first NUL) and the spans of the kept comments on it. The sink
// may take the output's bytes and the spans (move from them): the keeper is
// done with them.
using KeptLineSink = std::function<void(std::string& output, KeptSpans& spans)>;

// A comment is decided once all of it has been read, and the first comment
// block once the line after it shows that it has ended: until then the lines
// they span wait in memory, so a comment that never closes holds the rest of
// the file. A kept comment is kept whole, the same in every line it spans;
// its bytes take the place of what the reader put for it (nothing, or the one
// space of a block comment within a line), and a line it runs to the end of
// keeps the appended space.
//
// A line decided at once is read where the caller holds it and its kept
// comments are written into its output in place. A line that waits goes into
// a store of waiting lines (its bytes), and into arenas (its output, its
// comment pieces, a small record); a run of lines inside a comment that goes
// on over all of them, or inside none, shares one record and keeps no piece
// and no output of its own. A comment over several lines is matched where
// its bytes wait, or, where lines between hold other bytes, put together
// while it is decided. A line that waits only for its last comment, with
// none waiting before it, decides the others first and waits with that one
// piece, its output taken over rather than copied. So a long line costs its
// output besides itself, and a comment over many lines its bytes and a word
// a line.
class CommentKeeper {
 public:
  // Without `wantsSpans` the sink gets no spans for a line decided at once.
  // With `sharedLines` the waiting lines go into that store, which keepers
  // reading the same lines share: line n (counting from 0, one a call of
  // addLine) is the store's line n. Its owner puts on or passes over each
  // line the keepers have not put on once they have read it, and takes off
  // none that a keeper holds (one it has not passed to its sink).
  CommentKeeper(std::unique_ptr<CommentReader> reader, KeepRules rules, bool wantsSpans = true,
                WaitingLines* sharedLines = nullptr);

  // Reads one extended line; passes every line that is decided to `sink`.
  void addLine(std::string_view extended, const KeptLineSink& sink);
  // The input has ended: decides and passes on the lines still waiting.
  void finish(const KeptLineSink& sink);

  size_t keptComments() const { return kept_; }

 private:
  static constexpr size_t kNone = ~size_t{0};
  static constexpr size_t kLargeLine = size_t{1} << 20;

  // A comment's pieces: the `piece`-th of line `line`, then the first piece
  // of each line after it up to `lastLine` that goes on with it. Lines count
  // from the first that waits.
  struct Comment {
    size_t line = 0;
    size_t piece = 0;
    size_t lastLine = 0;
    size_t markerSize = 0;  // bytes of its opening marker
    bool block = false;     // "/*" ... "*/"
    bool kept = false;
    // Its first '/' ended the line before, behind a splice, which held it.
    bool slashBefore = false;
  };
  // A waiting line whose '/' before a splice the reader held back for the
  // next line: its output with the '/' put back, which it gets when the
  // comment that '/' starts is kept or when no line follows.
  struct HeldSlash {
    size_t line = 0;
    std::string output;
    size_t comment = kNone;
    bool putBack = false;
  };
  // Where waiting lines lie in the arenas: each part ends where the next
  // record's begins. A line inside a comment that goes on over all of it keeps
  // no piece, and an output that is empty or the line itself keeps no bytes;
  // a run of such lines alike (inside the same comment, or inside none) is
  // one record.
  enum class Whole : uint8_t { No, ToSpace, ToEnd };  // its piece ends before or behind the space
  // TheLine: without its space; Own: in firstOutput_, the first waiting line's
  enum class OutputIs : uint8_t { Stored, Empty, TheLine, Own };
  static constexpr uint32_t kNoComment = ~uint32_t{0};
  struct Held {
    size_t linesEnd = 0;   // behind its last line, counting the waiting lines
    size_t outputEnd = 0;  // in heldOutputs_
    uint32_t piecesEnd = 0;
    // The comment of its first piece; piece i's is the i-th after it.
    uint32_t firstComment = kNoComment;
    Whole whole = Whole::No;
    OutputIs output = OutputIs::Stored;
    bool bare = false;  // its lines store no output and no piece: it may take more
  };
  // One line's parts, wherever they lie.
  struct Line {
    std::string_view extended;
    std::string_view output;
    const CommentPiece* pieces = nullptr;
    size_t pieceCount = 0;
    size_t firstComment = kNone;
    CommentPiece whole;  // the piece of a line inside a comment, when not stored

    const CommentPiece& piece(size_t i) const { return pieces ? pieces[i] : whole; }
    size_t commentOf(size_t i) const { return firstComment + i; }
  };
  enum class Header { NotSeen, Growing, Complete };

  // A line can be decided at once, its pieces read in order where they are
  // packed, when nothing waits and each of its comments opens and closes on it.
  bool decidesAtOnce() const;
  void passOnAtOnce(const KeptLineSink& sink);
  void writeDecided(size_t count, bool withSpans, KeptSpans& spans);
  bool waitsForLastOnly() const;
  void writeAllButLast();
  bool keepsByText(bool kept, size_t markerSize, std::string_view text);
  void addWaitingLine(const KeptLineSink& sink);
  Line lineAt(size_t k) const;
  size_t recordOf(size_t k) const;
  void takeComments(const Line& line);
  void hold(const Line& line);
  // From its marker to its end, lines joined by LF; `joined` holds the bytes
  // of a comment over several lines.
  std::string_view textOf(size_t index, std::string& joined) const;
  bool liesWhole(size_t index) const;
  // Calls use(text) with the comment's text.
  template <class Use>
  void withTextOf(size_t index, std::string& joined, Use use);
  void followHeader(const Line& line);
  void decideAll();
  bool keptByWizard(size_t markerSize, std::string_view text);
  void passOn(const Line& line, std::string& output, const KeptLineSink& sink,
              const KeptSpan* slashSpan = nullptr, KeptSpans* written = nullptr) const;
  HeldSlash* heldSlashOf(size_t line);
  void flush(const KeptLineSink& sink);

  std::unique_ptr<CommentReader> reader_;
  const KeepRules rules_;
  // The line being added, while it is not held.
  std::string_view current_;
  std::string currentOutput_;
  CommentPieces currentPieces_;
  HeldArray<CommentPiece> currentUnpacked_;  // when it cannot be decided at once
  // Of a line decided at once: which pieces are written kept, a bit each.
  HeldArray<uint64_t> writtenKept_;
  const bool wantsSpans_;
  size_t currentFirstComment_ = kNone;
  // The lines that wait, and their parts: waiting line k is line
  // firstHeld_ + k of lines_.
  WaitingLines ownLines_;
  WaitingLines* const lines_;
  size_t lineNumber_ = 0;  // of the line being added
  size_t firstHeld_ = 0;
  size_t heldCount_ = 0;
  HeldArray<Held> held_;
  mutable size_t lastRecord_ = 0;  // where lineAt found its line last
  HeldArray<char> heldOutputs_;
  HeldArray<CommentPiece> heldPieces_;
  // The comments of the first waiting line that were written before it
  // waited (see waitsForLastOnly).
  KeptSpans firstLineSpans_;
  // The output of the first waiting line, taken over rather than copied: a
  // long line that waits is not held twice.
  std::string firstOutput_;
  std::vector<HeldSlash> heldSlashes_;  // in line order
  std::vector<Comment> comments_;       // the comments of the waiting lines and the current one
  bool open_ = false;                   // the last comment goes on in the next line
  Header header_ = Header::NotSeen;
  std::vector<size_t> headerComments_;  // indices in comments_ while the header waits
  bool headerKept_ = false;
  bool inSection_ = false;  // inside a Configuration Wizard section
  bool inCode_ = false;     // inside a code tag's block in a section
  size_t kept_ = 0;
};

// True when `text` holds "Copyright", "SPDX-License-Identifier", "License"
// or "Licence" in any case.
bool holdsLicenceWord(std::string_view text);

}  // namespace mcuclean
