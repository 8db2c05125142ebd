// Keeps the comments that the keep rules ask for: a reader says where each
// line's comments lie, the keeper decides which stay and writes them back into
// the line's output where the reader cut them.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "strip/comment_pieces.h"
#include "strip/keep_rules.h"

namespace mcuclean {

// The bytes of a line that a kept comment covers, [begin, end) in the
// extended line.
struct KeptSpan {
  size_t begin;
  size_t end;
};

// Called once per line, in line order, with the line's final output (cut
// before its first NUL) and the spans of the kept comments on it.
using KeptLineSink = std::function<void(std::string_view output, const std::vector<KeptSpan>&)>;

// A comment is decided once all of it has been read, and the first comment
// block once the line after it shows that it has ended: until then the lines
// they span wait in memory, so a comment that never closes holds the rest of
// the file. A kept comment is kept whole, the same in every line it spans;
// its bytes take the place of what the reader put for it (nothing, or the one
// space of a block comment within a line), and a line it runs to the end of
// keeps the appended space.
class CommentKeeper {
 public:
  CommentKeeper(std::unique_ptr<CommentReader> reader, KeepRules rules);

  // Reads one extended line; passes every line that is decided to `sink`.
  void addLine(std::string_view extended, const KeptLineSink& sink);
  // The input has ended: decides and passes on the lines still waiting.
  void finish(const KeptLineSink& sink);

  size_t keptComments() const { return kept_; }

 private:
  static constexpr size_t kNoComment = static_cast<size_t>(-1);
  struct Comment {
    std::string text;       // from its marker to its end, lines joined by LF
    size_t markerSize = 0;  // bytes of its opening marker
    bool block = false;     // "/*" ... "*/"
    bool kept = false;
  };
  struct Line {
    std::string extended;
    std::string output;
    std::vector<CommentPiece> pieces;
    std::vector<size_t> comments;  // the index in comments_ of each piece's comment
    // The reader held back a '/' of this line for the next one: the output
    // with it put back, and the comment it starts, if any.
    bool held = false;
    std::string heldOutput;
    size_t heldComment = kNoComment;
  };
  enum class Header { NotSeen, Growing, Complete };

  void takeComments(Line& line);
  void followHeader(const Line& line);
  void decideAll();
  bool keptByWizard(const Comment& comment);
  void passOn(const Line& line, const KeptLineSink& sink) const;
  void flush(const KeptLineSink& sink);

  std::unique_ptr<CommentReader> reader_;
  const KeepRules rules_;
  std::deque<Line> waiting_;
  std::vector<Comment> comments_;  // the comments of the waiting lines, in order
  bool open_ = false;              // the last comment goes on in the next line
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
