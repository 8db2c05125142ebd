#include "strip/comment_keeper.h"

#include <algorithm>
#include <cstring>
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

// Only ASCII capitals fold, whatever the locale: under an 8-bit Turkish one
// std::tolower folds 'I' to a dotless i, so "LICENSE" would go unseen, and
// folds the dotted capital to 'i', so a word that is none would count.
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

CommentKeeper::CommentKeeper(std::unique_ptr<CommentReader> reader, KeepRules rules,
                             bool wantsSpans, WaitingLines* sharedLines)
    : reader_(std::move(reader)),
      rules_(std::move(rules)),
      wantsSpans_(wantsSpans),
      lines_(sharedLines ? sharedLines : &ownLines_) {}

void CommentKeeper::addLine(std::string_view extended, const KeptLineSink& sink) {
  // A long line's output gets the room its kept comments may take, so that it
  // is widened where it lies rather than moved beside a copy of itself; room
  // never written to costs no memory.
  if (extended.size() > kLargeLine && currentOutput_.capacity() < extended.size())
    currentOutput_.reserve(extended.size());
  reader_->readLine(extended, currentOutput_, currentPieces_);
  current_ = extended;
  if (decidesAtOnce()) {
    passOnAtOnce(sink);
  } else {
    addWaitingLine(sink);
  }
  // The pieces of a long line are let go before the next line is read.
  currentPieces_.clear();
  currentUnpacked_.clear();
  writtenKept_.clear();
  // A line of its own store that was not held only takes its number.
  if (lines_ == &ownLines_ && ownLines_.nextNumber() == lineNumber_) ownLines_.passOver();
  ++lineNumber_;
}

bool CommentKeeper::decidesAtOnce() const {
  if (heldCount_ > 0 || reader_->holdsByteForNextLine()) return false;
  for (CommentPieces::Cursor cursor(currentPieces_); !cursor.done();) {
    const CommentPiece piece = cursor.next();
    if (!piece.opens || !piece.closes || piece.slashBefore) return false;
  }
  // A line comment on a line of its own may start a header that goes on.
  if (rules_.header && header_ == Header::NotSeen && currentPieces_.size() == 1) {
    const CommentPiece first = currentPieces_.front();
    if (!first.block && onlyBlanks(current_.substr(0, first.begin))) return false;
  }
  return true;
}

// As decideAll and passOn for a line that holds the only comments in hand:
// the same decisions in the same order, with no record per comment.
void CommentKeeper::passOnAtOnce(const KeptLineSink& sink) {
  KeptSpans spans;
  writeDecided(currentPieces_.size(), wantsSpans_, spans);
  sink(currentOutput_, spans);
}

// Decides the first `count` comments of the line being added, each opening
// and closing on it, and writes the kept ones into its output; with
// `withSpans`, `spans` takes where they lie.
void CommentKeeper::writeDecided(size_t count, bool withSpans, KeptSpans& spans) {
  const std::string_view extended = current_;
  std::string& output = currentOutput_;
  const bool firstIsHeader = rules_.header && header_ == Header::NotSeen && !currentPieces_.empty();
  if (firstIsHeader) {
    header_ = Header::Complete;
    if (holdsLicenceWord(sourceBytes(extended, currentPieces_.front()))) headerKept_ = true;
  }
  size_t size = output.size();
  bool widens = true;
  bool anyWritten = false;
  size_t index = 0;
  for (CommentPieces::Cursor cursor(currentPieces_); index < count; ++index) {
    const CommentPiece piece = cursor.next();
    bool kept = index == 0 && firstIsHeader && headerKept_;
    kept = keepsByText(kept, piece.markerSize, sourceBytes(extended, piece));
    kept_ += kept;
    if (index % 64 == 0) writtenKept_.push_back(0);
    if (!kept || piece.afterCut) continue;
    writtenKept_.back() |= uint64_t{1} << (index % 64);
    anyWritten = true;
    widens = widens && piece.end - piece.begin >= piece.outSize;
    size += piece.end - piece.begin - piece.outSize;
  }
  if (!anyWritten) return;
  const auto written = [&](size_t i) { return writtenKept_[i / 64] >> (i % 64) & 1; };
  const size_t before = output.size();
  size_t from = 0;  // in the output as the reader left it
  if (widens) {
    // The reader's output moves to the back of the room, and the line is
    // put together from the front: what is written never reaches what is
    // still to be read, as each kept piece only widens.
    output.resize(size);
    char* const out = output.data();
    const size_t shift = size - before;
    std::memmove(out + shift, out, before);
    size_t to = 0;
    index = 0;
    for (CommentPieces::Cursor cursor(currentPieces_); index < count; ++index) {
      const CommentPiece piece = cursor.next();
      if (!written(index)) continue;
      std::memmove(out + to, out + shift + from, piece.outAt - from);
      to += piece.outAt - from;
      std::memcpy(out + to, extended.data() + piece.begin, piece.end - piece.begin);
      to += piece.end - piece.begin;
      from = piece.outAt + piece.outSize;
    }
    std::memmove(out + to, out + shift + from, before - from);
  } else {
    std::string spliced;
    index = 0;
    for (CommentPieces::Cursor cursor(currentPieces_); index < count; ++index) {
      const CommentPiece piece = cursor.next();
      if (!written(index)) continue;
      spliced.append(output, from, piece.outAt - from);
      spliced.append(extended, piece.begin, piece.end - piece.begin);
      from = piece.outAt + piece.outSize;
    }
    spliced.append(output, from);
    output.swap(spliced);
  }
  if (reader_->nulEndsLine()) output.resize(std::min(output.size(), output.find('\0')));
  if (withSpans) spans.takePieces(currentPieces_, writtenKept_);
}

// Whether a comment is kept, the header rule having said `kept`; the wizard's
// sections are followed through every comment, kept or not.
bool CommentKeeper::keepsByText(bool kept, size_t markerSize, std::string_view text) {
  if (!rules_.wizard && (kept || !rules_.patterns)) return kept;
  const bool wizard = rules_.wizard && keptByWizard(markerSize, text);
  return kept || wizard || (rules_.patterns && rules_.patterns->anyMatches(text));
}

// A line that waits only for its last comment, every comment before it
// opening and closing on it with nothing waiting before: those are decided
// at once, so that a long line of many comments does not wait with a record
// and an unpacked piece for each.
bool CommentKeeper::waitsForLastOnly() const {
  if (heldCount_ > 0 || reader_->holdsByteForNextLine() || currentPieces_.size() < 2) return false;
  // A NUL in a kept comment would cut the output before the last one.
  if (reader_->nulEndsLine() && current_.find('\0') != std::string_view::npos) return false;
  size_t index = 0;
  for (CommentPieces::Cursor cursor(currentPieces_); !cursor.done(); ++index) {
    const CommentPiece piece = cursor.next();
    const bool last = index + 1 == currentPieces_.size();
    if (!piece.opens || piece.closes == last || piece.slashBefore || piece.afterCut) return false;
  }
  return true;
}

void CommentKeeper::writeAllButLast() {
  CommentPiece last = currentPieces_.back();
  const size_t before = currentOutput_.size();
  writeDecided(currentPieces_.size() - 1, true, firstLineSpans_);
  last.outAt += currentOutput_.size() - before;
  currentPieces_.clear();
  writtenKept_.clear();
  currentPieces_.push_back(last);
}

void CommentKeeper::addWaitingLine(const KeptLineSink& sink) {
  if (waitsForLastOnly()) writeAllButLast();
  for (CommentPieces::Cursor cursor(currentPieces_); !cursor.done();)
    currentUnpacked_.push_back(cursor.next());
  // The first piece goes on with the open comment, or opens one of its own.
  const bool goesOn =
      !currentUnpacked_.empty() && !currentUnpacked_[0].opens && open_ && !comments_.empty();
  currentFirstComment_ = goesOn ? comments_.size() - 1 : comments_.size();
  const Line line = lineAt(heldCount_);
  takeComments(line);
  followHeader(line);
  // A line whose '/' the next line may make a comment of waits for it.
  const bool holdsSlash = reader_->holdsByteForNextLine();
  if (holdsSlash) {
    HeldSlash& slash = heldSlashes_.emplace_back();
    slash.line = heldCount_;
    slash.output = currentOutput_;
    reader_->putBackHeldByte(slash.output);
  }
  const bool decided = !open_ && header_ != Header::Growing && !holdsSlash;
  if (decided && heldCount_ == 0) {
    decideAll();
    passOn(line, currentOutput_, sink);
    comments_.clear();
  } else {
    hold(line);
    if (decided) flush(sink);
  }
}

void CommentKeeper::finish(const KeptLineSink& sink) {
  open_ = false;
  // No line came to make a comment of the '/' held back: it starts nothing.
  if (!heldSlashes_.empty() && heldSlashes_.back().line + 1 == heldCount_)
    heldSlashes_.back().putBack = true;
  if (header_ == Header::Growing) header_ = Header::Complete;
  flush(sink);
}

// Line k among those that wait, or the one being added when k is their count.
CommentKeeper::Line CommentKeeper::lineAt(size_t k) const {
  Line line;
  if (k == heldCount_) {
    line.extended = current_;
    line.output = currentOutput_;
    line.pieces = currentUnpacked_.data();
    line.pieceCount = currentUnpacked_.size();
    line.firstComment = currentFirstComment_;
    return line;
  }
  const size_t record = recordOf(k);
  const Held before = record == 0 ? Held{} : held_[record - 1];
  const Held& at = held_[record];
  line.extended = lines_->numbered(firstHeld_ + k);
  switch (at.output) {
    case OutputIs::Stored:
      line.output = {heldOutputs_.data() + before.outputEnd, at.outputEnd - before.outputEnd};
      break;
    case OutputIs::Empty:
      break;
    case OutputIs::TheLine:
      line.output = line.extended.substr(0, line.extended.size() - 1);
      break;
    case OutputIs::Own:
      line.output = firstOutput_;
      break;
  }
  line.firstComment = at.firstComment == kNoComment ? kNone : at.firstComment;
  if (at.whole != Whole::No) {
    line.pieceCount = 1;
    line.whole.end = line.extended.size() - (at.whole == Whole::ToSpace ? 1 : 0);
    line.whole.outSize = line.output.size();
    line.whole.block = comments_[at.firstComment].block;
  } else if (at.piecesEnd > before.piecesEnd) {
    line.pieces = heldPieces_.data() + before.piecesEnd;
    line.pieceCount = at.piecesEnd - before.piecesEnd;
  }
  return line;
}

void CommentKeeper::takeComments(const Line& line) {
  for (size_t i = 0; i < line.pieceCount; ++i) {
    const CommentPiece& piece = line.piece(i);
    if (i > 0 || line.firstComment == comments_.size()) {
      Comment& comment = comments_.emplace_back();
      comment.line = comment.lastLine = heldCount_;
      comment.piece = i;
      // Its first '/' stood on the line before: the text starts with it.
      comment.slashBefore = piece.slashBefore;
      comment.markerSize = piece.markerSize + piece.slashBefore;
      comment.block = piece.block;
      if (piece.slashBefore && heldCount_ > 0)
        if (HeldSlash* slash = heldSlashOf(heldCount_ - 1)) slash->comment = comments_.size() - 1;
    } else {
      comments_.back().lastLine = heldCount_;
    }
    open_ = !piece.closes;
  }
}

CommentKeeper::HeldSlash* CommentKeeper::heldSlashOf(size_t line) {
  return !heldSlashes_.empty() && heldSlashes_.back().line == line ? &heldSlashes_.back() : nullptr;
}

// The line being added goes into the arenas.
void CommentKeeper::hold(const Line& line) {
  // Counts that would not fit are of more than any memory holds.
  if (comments_.size() >= kNoComment || heldPieces_.size() + line.pieceCount >= kNoComment)
    throw std::bad_alloc();
  Held record;
  const std::string_view text = line.extended.substr(0, line.extended.size() - 1);
  record.output = line.output.empty()   ? OutputIs::Empty
                  : line.output == text ? OutputIs::TheLine
                                        : OutputIs::Stored;
  const bool takesOutput = record.output == OutputIs::Stored && heldCount_ == 0 &&
                           line.output.data() == currentOutput_.data();
  if (takesOutput) {
    record.output = OutputIs::Own;
  } else if (record.output == OutputIs::Stored) {
    heldOutputs_.append(line.output.data(), line.output.size());
  }
  if (heldCount_ == 0) firstHeld_ = lineNumber_;
  lines_->putOn(lineNumber_, line.extended);
  record.outputEnd = heldOutputs_.size();
  if (line.pieceCount > 0) record.firstComment = static_cast<uint32_t>(line.firstComment);
  if (line.pieceCount == 1) {
    const CommentPiece& piece = line.piece(0);
    const bool inside = piece.begin == 0 && piece.outAt == 0 &&
                        piece.outSize == line.output.size() && !piece.opens && !piece.closes &&
                        !piece.afterCut && piece.markerSize == 0 &&
                        piece.block == comments_[line.firstComment].block;
    if (inside && piece.end == line.extended.size()) record.whole = Whole::ToEnd;
    if (inside && piece.end == text.size()) record.whole = Whole::ToSpace;
  }
  if (record.whole == Whole::No) heldPieces_.append(line.pieces, line.pieceCount);
  record.piecesEnd = static_cast<uint32_t>(heldPieces_.size());
  record.bare = (record.output == OutputIs::Empty || record.output == OutputIs::TheLine) &&
                (record.whole != Whole::No || line.pieceCount == 0);
  // Taken last: `line` views the output until here.
  if (takesOutput) firstOutput_.swap(currentOutput_);
  record.linesEnd = ++heldCount_;
  if (!held_.empty()) {
    Held& last = held_.back();
    if (last.bare && record.bare && last.whole == record.whole && last.output == record.output &&
        last.firstComment == record.firstComment) {
      last.linesEnd = record.linesEnd;
      return;
    }
  }
  held_.push_back(record);
}

// The record of waiting line k: lines are mostly looked up in order.
size_t CommentKeeper::recordOf(size_t k) const {
  const auto holds = [&](size_t record) {
    return record < held_.size() && k < held_[record].linesEnd &&
           (record == 0 || k >= held_[record - 1].linesEnd);
  };
  if (holds(lastRecord_)) return lastRecord_;
  if (holds(lastRecord_ + 1)) return ++lastRecord_;
  const Held* const found =
      std::upper_bound(held_.data(), held_.data() + held_.size(), k,
                       [](size_t line, const Held& record) { return line < record.linesEnd; });
  lastRecord_ = static_cast<size_t>(found - held_.data());
  return lastRecord_;
}

std::string_view CommentKeeper::textOf(size_t index, std::string& joined) const {
  const Comment& comment = comments_[index];
  const Line first = lineAt(comment.line);
  const std::string_view head = sourceBytes(first.extended, first.piece(comment.piece));
  if (comment.lastLine == comment.line && !comment.slashBefore) return head;
  // The lines after the first hold the comment in their first piece.
  const auto forEachLaterPiece = [&](auto take) {
    for (size_t k = comment.line + 1; k <= comment.lastLine; ++k) {
      const Line line = lineAt(k);
      if (line.pieceCount > 0 && line.firstComment == index)
        take(sourceBytes(line.extended, line.piece(0)));
    }
  };
  size_t size = comment.slashBefore + head.size();
  forEachLaterPiece([&](std::string_view bytes) { size += 1 + bytes.size(); });
  joined.clear();
  joined.reserve(size);
  if (comment.slashBefore) joined.push_back('/');
  joined.append(head);
  forEachLaterPiece([&](std::string_view bytes) { joined.append("\n").append(bytes); });
  return joined;
}

// True when the comment covers every held line from its first to its last,
// each of the lines between whole: its text then lies in the store but for
// the spaces that end its lines but the last.
bool CommentKeeper::liesWhole(size_t index) const {
  const Comment& comment = comments_[index];
  if (comment.lastLine >= heldCount_) return false;
  const Line first = lineAt(comment.line);
  // A piece that runs to its line's end ends behind its text, before or
  // behind the appended space.
  const auto toTheEnd = [](const Line& line, const CommentPiece& piece) {
    return piece.end + 1 >= line.extended.size();
  };
  if (!toTheEnd(first, first.piece(comment.piece))) return false;
  for (size_t k = comment.line + 1; k <= comment.lastLine; ++k) {
    const Line line = lineAt(k);
    if (line.pieceCount == 0 || line.firstComment != index || line.piece(0).begin != 0)
      return false;
    if (k < comment.lastLine && !toTheEnd(line, line.piece(0))) return false;
  }
  return true;
}

template <class Use>
void CommentKeeper::withTextOf(size_t index, std::string& joined, Use use) {
  const Comment& comment = comments_[index];
  if (comment.lastLine == comment.line || comment.slashBefore || !liesWhole(index)) {
    use(textOf(index, joined));
    return;
  }
  // Read where it lies, its lines' spaces made LFs meanwhile, so that a
  // comment over many lines is not held twice.
  const Line first = lineAt(comment.line);
  const Line last = lineAt(comment.lastLine);
  const char* const begin = first.extended.data() + first.piece(comment.piece).begin;
  const char* const end =
      last.extended.data() + std::min(last.piece(0).end, last.extended.size() - 1);
  const auto setLineEnds = [&](char byte) {
    for (size_t k = comment.line; k < comment.lastLine; ++k)
      lines_->lastByteOf(firstHeld_ + k) = byte;
  };
  setLineEnds('\n');
  use(std::string_view(begin, static_cast<size_t>(end - begin)));
  setLineEnds(' ');
}

// The first comment, and for a line comment on a line of its own the line
// comments on the lines of their own right after it, form the header.
void CommentKeeper::followHeader(const Line& line) {
  if (!rules_.header || header_ == Header::Complete) return;
  if (line.pieceCount == 0) {
    if (header_ == Header::Growing) header_ = Header::Complete;
    return;
  }
  const CommentPiece& first = line.piece(0);
  const bool ownLine = line.pieceCount == 1 && first.opens && !first.block &&
                       onlyBlanks(line.extended.substr(0, first.begin));
  if (header_ == Header::NotSeen) {
    headerComments_.push_back(line.firstComment);
    header_ = ownLine ? Header::Growing : Header::Complete;
  } else if (!first.opens && line.firstComment == headerComments_.back()) {
    // The header's last comment goes on over a splice.
    if (line.pieceCount > 1) header_ = Header::Complete;
  } else if (ownLine) {
    headerComments_.push_back(line.firstComment);
  } else {
    header_ = Header::Complete;
  }
}

void CommentKeeper::decideAll() {
  // Where a comment over several lines is put together while it is decided.
  std::string joined;
  if (!headerComments_.empty() && header_ == Header::Complete) {
    for (size_t index : headerComments_)
      withTextOf(index, joined, [&](std::string_view text) {
        if (holdsLicenceWord(text)) headerKept_ = true;
      });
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
    withTextOf(index, joined, [&](std::string_view text) {
      comment.kept = keepsByText(comment.kept, comment.markerSize, text);
    });
    kept_ += comment.kept;
  }
}

bool CommentKeeper::keptByWizard(size_t markerSize, std::string_view text) {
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
  switch (wizard::leadOf(text.substr(markerSize))) {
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
// `output` holds the line's output.
void CommentKeeper::passOn(const Line& line, std::string& output, const KeptLineSink& sink,
                           const KeptSpan* slashSpan, KeptSpans* written) const {
  KeptSpans spans;
  if (written) spans = std::move(*written);
  bool anyKept = false;
  const auto kept = [&](size_t i) {
    return comments_[line.commentOf(i)].kept && !line.piece(i).afterCut;
  };
  size_t size = output.size();
  bool widens = true;
  for (size_t i = 0; i < line.pieceCount; ++i) {
    if (!kept(i)) continue;
    const CommentPiece& piece = line.piece(i);
    spans.add({piece.begin, piece.end});
    anyKept = true;
    widens = widens && piece.end - piece.begin >= piece.outSize;
    size += piece.end - piece.begin - piece.outSize;
  }
  if (!anyKept) {
    if (slashSpan) spans.add(*slashSpan);
    sink(output, spans);
    return;
  }
  if (widens) {
    size_t from = output.size();  // the end of what is still to move
    output.resize(size);
    size_t to = size;
    for (size_t i = line.pieceCount; i-- > 0;) {
      if (!kept(i)) continue;
      const CommentPiece& piece = line.piece(i);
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
    for (size_t i = 0; i < line.pieceCount; ++i) {
      if (!kept(i)) continue;
      const CommentPiece& piece = line.piece(i);
      spliced.append(output, from, piece.outAt - from);
      spliced.append(line.extended, piece.begin, piece.end - piece.begin);
      from = piece.outAt + piece.outSize;
    }
    spliced.append(output, from);
    output.swap(spliced);
  }
  if (slashSpan) spans.add(*slashSpan);
  // A NUL in a kept comment ends the output as a NUL in code does.
  if (reader_->nulEndsLine()) output.resize(std::min(output.size(), output.find('\0')));
  sink(output, spans);
}

void CommentKeeper::flush(const KeptLineSink& sink) {
  decideAll();
  std::string output;
  size_t nextSlash = 0;
  for (size_t k = 0; k < heldCount_; ++k) {
    const Line line = lineAt(k);
    const HeldSlash* slash = nextSlash < heldSlashes_.size() && heldSlashes_[nextSlash].line == k
                                 ? &heldSlashes_[nextSlash++]
                                 : nullptr;
    // A kept comment whose first '/' this line held gets it back here.
    const bool slashKept = slash && slash->comment != kNone && comments_[slash->comment].kept;
    const bool fromSlash = slash && (slashKept || slash->putBack);
    if (k == 0 && !fromSlash && held_[0].output == OutputIs::Own) {
      output.swap(firstOutput_);
    } else {
      output.assign(fromSlash ? std::string_view(slash->output) : line.output);
    }
    const KeptSpan span = slashKept ? heldSlashSpan(line.extended) : KeptSpan{0, 0};
    passOn(line, output, sink, slashKept ? &span : nullptr, k == 0 ? &firstLineSpans_ : nullptr);
  }
  firstLineSpans_.clear();
  std::string().swap(firstOutput_);
  heldSlashes_.clear();
  held_.clear();
  heldCount_ = 0;
  lastRecord_ = 0;
  if (lines_ == &ownLines_) ownLines_.popAll();
  heldOutputs_.clear();
  heldPieces_.clear();
  comments_.clear();
}

}  // namespace mcuclean
