#include "strip/comment_keeper.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "strip/ascii_case.h"
#include "strip/wizard_tags.h"

namespace mcuclean {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool onlyBlanks(std::string_view text) { return std::all_of(text.begin(), text.end(), isBlank); }

// A piece's bytes without the space appended to the line: the comment's text
// is what the source holds.
std::string_view sourceBytes(std::string_view extended, const CommentPiece& piece) {
  const size_t end = std::min(piece.end, extended.size() - 1);
  return extended.substr(piece.begin, end > piece.begin ? end - piece.begin : 0);
}

// Only ASCII capitals fold, whatever the locale: under an 8-bit Turkish one
// std::tolower folds 'I' to a dotless i, so "LICENSE" would go unseen, and
// folds the dotted capital to 'i', so a word that is none would count.
bool holdsFoldingCase(std::string_view text, std::string_view lowerWord) {
  const auto folded = [](char a, char b) { return lowerAscii(a) == b; };
  return std::search(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(), folded) !=
         text.end();
}

}  // namespace

bool holdsLicenceWord(std::string_view text) {
  // "License" is part of "SPDX-License-Identifier"; both stay listed as the
  // rule names them.
  for (std::string_view word : {"copyright", "spdx-license-identifier", "license", "licence"})
    if (holdsFoldingCase(text, word)) return true;
  return false;
}

CommentKeeper::CommentKeeper(std::unique_ptr<CommentReader> reader, KeepRules rules)
    : reader_(std::move(reader)), rules_(std::move(rules)) {}

void CommentKeeper::addLine(std::string_view extended, const KeptLineSink& sink) {
  Line& line = waiting_.emplace_back();
  line.extended = extended;
  reader_->readLine(extended, line.output, line.pieces);
  takeComments(line);
  followHeader(line);
  if (!open_ && header_ != Header::Growing) {
    flush(sink);
    return;
  }
  // The line waits for a later one, when the caller's bytes are gone.
  line.held.assign(extended);
  line.extended = line.held;
}

void CommentKeeper::finish(const KeptLineSink& sink) {
  open_ = false;
  if (header_ == Header::Growing) header_ = Header::Complete;
  flush(sink);
}

void CommentKeeper::takeComments(Line& line) {
  for (size_t i = 0; i < line.pieces.size(); ++i) {
    const CommentPiece& piece = line.pieces[i];
    if (piece.opens || comments_.empty() || !open_) {
      Comment& comment = comments_.emplace_back();
      comment.line = comment.lastLine = waiting_.size() - 1;
      comment.piece = i;
      comment.markerSize = piece.markerSize;
      comment.block = piece.block;
    } else {
      comments_.back().lastLine = waiting_.size() - 1;
    }
    line.comments.push_back(comments_.size() - 1);
    open_ = !piece.closes;
  }
}

std::string_view CommentKeeper::textOf(size_t index, std::string& joined) const {
  const Comment& comment = comments_[index];
  const Line& first = waiting_[comment.line];
  const std::string_view head = sourceBytes(first.extended, first.pieces[comment.piece]);
  if (comment.lastLine == comment.line) return head;
  // The lines after the first hold the comment in their first piece.
  const auto forEachLaterPiece = [&](auto take) {
    for (size_t k = comment.line + 1; k <= comment.lastLine; ++k) {
      const Line& line = waiting_[k];
      if (!line.comments.empty() && line.comments.front() == index)
        take(sourceBytes(line.extended, line.pieces.front()));
    }
  };
  size_t size = head.size();
  forEachLaterPiece([&](std::string_view bytes) { size += 1 + bytes.size(); });
  joined.clear();
  joined.reserve(size);
  joined.append(head);
  forEachLaterPiece([&](std::string_view bytes) { joined.append("\n").append(bytes); });
  return joined;
}

// The first comment, and for a line comment on a line of its own the line
// comments on the lines of their own right after it, form the header.
void CommentKeeper::followHeader(const Line& line) {
  if (!rules_.header || header_ == Header::Complete) return;
  if (line.pieces.empty()) {
    if (header_ == Header::Growing) header_ = Header::Complete;
    return;
  }
  const CommentPiece& first = line.pieces.front();
  const bool ownLine = line.pieces.size() == 1 && first.opens && !first.block &&
                       onlyBlanks(std::string_view(line.extended).substr(0, first.begin));
  if (header_ == Header::NotSeen) {
    headerComments_.push_back(line.comments.front());
    header_ = ownLine ? Header::Growing : Header::Complete;
  } else if (!first.opens && line.comments.front() == headerComments_.back()) {
    // The header's last comment goes on over a splice.
    if (line.pieces.size() > 1) header_ = Header::Complete;
  } else if (ownLine) {
    headerComments_.push_back(line.comments.front());
  } else {
    header_ = Header::Complete;
  }
}

void CommentKeeper::decideAll() {
  // Where a comment over several lines is put together while it is decided.
  std::string joined;
  if (!headerComments_.empty() && header_ == Header::Complete) {
    for (size_t index : headerComments_)
      if (holdsLicenceWord(textOf(index, joined))) headerKept_ = true;
    if (headerKept_)
      for (size_t index : headerComments_) comments_[index].kept = true;
    headerComments_.clear();
  }
  for (size_t index = 0; index < comments_.size(); ++index) {
    Comment& comment = comments_[index];
    if (!rules_.wizard && (comment.kept || !rules_.patterns)) {
      kept_ += comment.kept;
      continue;
    }
    const std::string_view text = textOf(index, joined);
    // The wizard's sections are followed through every comment, kept or not.
    const bool wizard = rules_.wizard && keptByWizard(comment, text);
    if (!comment.kept) comment.kept = wizard || (rules_.patterns && rules_.patterns->anyMatches(text));
    kept_ += comment.kept;
  }
}

bool CommentKeeper::keptByWizard(const Comment& comment, std::string_view text) {
  if (text.find(wizard::kSectionStart) != std::string_view::npos) {
    inSection_ = true;
    inCode_ = false;
    return true;
  }
  if (!inSection_) return false;
  if (text.find(wizard::kSectionEnd) != std::string_view::npos) {
    inSection_ = inCode_ = false;
    return true;
  }
  switch (wizard::leadOf(text.substr(comment.markerSize))) {
    case wizard::Lead::Tag:
      return true;
    case wizard::Lead::CodeStart:
      inCode_ = true;
      return true;
    case wizard::Lead::CodeEnd:
      inCode_ = false;
      return true;
    case wizard::Lead::None:
      return inCode_;
  }
  return false;
}

// Each kept piece's bytes take the place of what the output held for it. A
// kept comment is never shorter than that, so the output is widened in place,
// from its back: a long line is not held a second time.
void CommentKeeper::passOn(Line& line, const KeptLineSink& sink) const {
  std::vector<KeptSpan> spans;
  std::string& output = line.output;
  const auto kept = [&](size_t i) {
    return comments_[line.comments[i]].kept && !line.pieces[i].afterCut;
  };
  size_t size = output.size();
  bool widens = true;
  for (size_t i = 0; i < line.pieces.size(); ++i) {
    if (!kept(i)) continue;
    const CommentPiece& piece = line.pieces[i];
    spans.push_back({piece.begin, piece.end});
    widens = widens && piece.end - piece.begin >= piece.outSize;
    size += piece.end - piece.begin - piece.outSize;
  }
  if (spans.empty()) {
    sink(output, spans);
    return;
  }
  if (widens) {
    size_t from = output.size();  // the end of what is still to move
    output.resize(size);
    size_t to = size;
    for (size_t i = line.pieces.size(); i-- > 0;) {
      if (!kept(i)) continue;
      const CommentPiece& piece = line.pieces[i];
      const size_t tail = from - (piece.outAt + piece.outSize);
      to -= tail;
      std::memmove(output.data() + to, output.data() + piece.outAt + piece.outSize, tail);
      to -= piece.end - piece.begin;
      std::memcpy(output.data() + to, line.extended.data() + piece.begin, piece.end - piece.begin);
      from = piece.outAt;
    }
  } else {
    std::string spliced;
    size_t from = 0;
    for (size_t i = 0; i < line.pieces.size(); ++i) {
      if (!kept(i)) continue;
      const CommentPiece& piece = line.pieces[i];
      spliced.append(output, from, piece.outAt - from);
      spliced.append(line.extended, piece.begin, piece.end - piece.begin);
      from = piece.outAt + piece.outSize;
    }
    spliced.append(output, from);
    output.swap(spliced);
  }
  // A NUL in a kept comment ends the output as a NUL in code does.
  output.resize(std::min(output.size(), output.find('\0')));
  sink(output, spans);
}

void CommentKeeper::flush(const KeptLineSink& sink) {
  decideAll();
  for (Line& line : waiting_) passOn(line, sink);
  waiting_.clear();
  comments_.clear();
}

}  // namespace mcuclean
