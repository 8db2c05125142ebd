#include "strip/comment_keeper.h"

#include <algorithm>
#include <utility>

#include "strip/ascii_case.h"
#include "strip/byte_classes.h"
#include "strip/wizard_tags.h"

namespace mcuclean {

namespace {

bool onlyBlanks(std::string_view text) { return std::all_of(text.begin(), text.end(), isBlank); }

// A piece's bytes without the space appended to the line: the comment's text
// is what the source holds.
std::string_view sourceBytes(std::string_view extended, const CommentPiece& piece) {
  const size_t end = std::min(piece.end, extended.size() - 1);
  return extended.substr(piece.begin, end > piece.begin ? end - piece.begin : 0);
}

bool holdsFoldingCase(std::string_view text, std::string_view lowerWord) {
  const auto folded = [](char a, char b) { return lowerAscii(a) == b; };
  return std::search(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(), folded) !=
         text.end();
}

// The bytes from a '/' that stands right before the splice ending the line
// (a backslash, or its trigraph), to the line's end; empty when none does (a
// line of a lone splice that carried the '/' on).
KeptSpan heldSlashSpan(std::string_view extended) {
  const size_t last = extended.find_last_not_of(" \t\v\f");
  if (last == std::string_view::npos) return {0, 0};
  const size_t spliceSize = extended[last] == '\\' ? 1 : 3;
  if (last < spliceSize || extended[last - spliceSize] != '/') return {0, 0};
  return {last - spliceSize, extended.size()};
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
  line.extended.assign(extended);
  reader_->readLine(line.extended, line.output, line.pieces);
  takeComments(line);
  followHeader(line);
  // A line whose '/' the next line may make a comment of waits for it.
  line.held = reader_->holdsByteForNextLine();
  if (line.held) {
    line.heldOutput = line.output;
    reader_->putBackHeldByte(line.heldOutput);
  }
  if (!open_ && header_ != Header::Growing && !line.held) flush(sink);
}

void CommentKeeper::finish(const KeptLineSink& sink) {
  open_ = false;
  // No line came to make a comment of the '/' held back: it starts nothing.
  if (!waiting_.empty() && waiting_.back().held)
    waiting_.back().output = waiting_.back().heldOutput;
  if (header_ == Header::Growing) header_ = Header::Complete;
  flush(sink);
}

void CommentKeeper::takeComments(Line& line) {
  for (const CommentPiece& piece : line.pieces) {
    const std::string_view bytes = sourceBytes(line.extended, piece);
    if (piece.opens || comments_.empty() || !open_) {
      Comment& comment = comments_.emplace_back();
      // Its first '/' stood on the line before: the text starts with it.
      if (piece.slashBefore) comment.text.push_back('/');
      comment.text.append(bytes);
      comment.markerSize = piece.markerSize + piece.slashBefore;
      comment.block = piece.block;
      if (piece.slashBefore && waiting_.size() >= 2)
        waiting_[waiting_.size() - 2].heldComment = comments_.size() - 1;
    } else {
      comments_.back().text.append("\n").append(bytes);
    }
    line.comments.push_back(comments_.size() - 1);
    open_ = !piece.closes;
  }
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
  if (!headerComments_.empty() && header_ == Header::Complete) {
    for (size_t index : headerComments_)
      if (holdsLicenceWord(comments_[index].text)) headerKept_ = true;
    if (headerKept_)
      for (size_t index : headerComments_) comments_[index].kept = true;
    headerComments_.clear();
  }
  for (Comment& comment : comments_) {
    // The wizard's sections are followed through every comment, kept or not.
    const bool wizard = rules_.wizard && keptByWizard(comment);
    if (!comment.kept)
      comment.kept = wizard || (rules_.patterns && rules_.patterns->anyMatches(comment.text));
    kept_ += comment.kept;
  }
}

bool CommentKeeper::keptByWizard(const Comment& comment) {
  const std::string_view text = comment.text;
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

void CommentKeeper::passOn(const Line& line, const KeptLineSink& sink) const {
  // A kept comment whose first '/' this line held gets it back here.
  const std::string& lineOutput = line.heldComment != kNoComment && comments_[line.heldComment].kept
                                      ? line.heldOutput
                                      : line.output;
  std::string output;
  std::vector<KeptSpan> spans;
  size_t from = 0;
  for (size_t i = 0; i < line.pieces.size(); ++i) {
    const CommentPiece& piece = line.pieces[i];
    if (!comments_[line.comments[i]].kept || piece.afterCut) continue;
    output.append(lineOutput, from, piece.outAt - from);
    output.append(line.extended, piece.begin, piece.end - piece.begin);
    from = piece.outAt + piece.outSize;
    spans.push_back({piece.begin, piece.end});
  }
  if (&lineOutput == &line.heldOutput) spans.push_back(heldSlashSpan(line.extended));
  if (spans.empty()) {
    sink(lineOutput, spans);
    return;
  }
  output.append(lineOutput, from);
  // A NUL in a kept comment ends the output as a NUL in code does.
  if (reader_->nulEndsLine()) output.resize(std::min(output.size(), output.find('\0')));
  sink(output, spans);
}

void CommentKeeper::flush(const KeptLineSink& sink) {
  decideAll();
  for (const Line& line : waiting_) passOn(line, sink);
  waiting_.clear();
  comments_.clear();
}

}  // namespace mcuclean
