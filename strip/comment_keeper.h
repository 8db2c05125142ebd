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
// before its first NUL) and the spans of the kept comments on it. The sink
// may take the output's bytes (move from it): the keeper is done with them.
using KeptLineSink = std::function<void(std::string& output, const std::vector<KeptSpan>&)>;

// A comment is decided once all of it has been read, and the first comment
// block once the line after it shows that it has ended: until then the lines
// they span wait in memory, so a comment that never closes holds the rest of
// the file. A kept comment is kept whole, the same in every line it spans;
// its bytes take the place of what the reader put for it (nothing, or the one
// space of a block comment within a line), and a line it runs to the end of
// keeps the appended space.
//
// A line decided at once is read where the caller holds it and its kept
// comments are written into its output in place; only a line that waits is
// copied, and a comment's text, its lines joined, is put together only for
// a comment over several lines and only while it is decided. So a long line
// costs its output besides itself, and a comment over many lines about
// twice its bytes.
class CommentKeeper {
 public:
  CommentKeeper(std::unique_ptr<CommentReader> reader, KeepRules rules);

  // Reads one extended line; passes every line that is decided to `sink`.
  void addLine(std::string_view extended, const KeptLineSink& sink);
  // The input has ended: decides and passes on the lines still waiting.
  void finish(const KeptLineSink& sink);

  size_t keptComments() const { return kept_; }

 private:
  // A comment's pieces: the `piece`-th of waiting line `line`, then the first
  // piece of each line after it up to `lastLine` that goes on with it.
  struct Comment {
    size_t line = 0;  // in waiting_
    size_t piece = 0;
    size_t lastLine = 0;
    size_t markerSize = 0;  // bytes of its opening marker
    bool block = false;     // "/*" ... "*/"
    bool kept = false;
  };
  struct Line {
    std::string_view extended;  // the caller's bytes while addLine runs, then `held`
    std::string held;
    std::string output;
    std::vector<CommentPiece> pieces;
    std::vector<size_t> comments;  // the index in comments_ of each piece's comment
  };
  enum class Header { NotSeen, Growing, Complete };

  void takeComments(Line& line);
  // From its marker to its end, lines joined by LF; `joined` holds the bytes
  // of a comment over several lines.
  std::string_view textOf(size_t index, std::string& joined) const;
  void followHeader(const Line& line);
  void decideAll();
  bool keptByWizard(const Comment& comment, std::string_view text);
  void passOn(Line& line, const KeptLineSink& sink) const;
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
