// The machinery the literal-aware filters share: the output of a line as it is
// built, and the per-line path through the bulk scan. Internal to the core.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "strip/line_shape.h"
#include "strip/literal_filter.h"

namespace mcuclean {

// The output of one line as it is built: kept text is copied from `from` up to
// each place where the scan stops keeping, unless the line's output was cut
// (by a NUL where the shape ends a line there).
struct LineOutput {
  char* out;
  const char* from;
  bool cut;
  const char* inputEnd;  // the end of what the filter was given
  bool nulEnds;          // a NUL cuts the rest of the line's output
  bool dropped = false;  // text other than blanks was left out after a cut

  // The output of the line that starts at `line`, written at `out`.
  static LineOutput ofLine(char* out, const char* line, const char* inputEnd, LineShape shape) {
    return {out, line, shape.nulEndsLine && startsWithNul(line, inputEnd), inputEnd,
            shape.nulEndsLine};
  }

  // Short pieces are copied 32 bytes at once: the output has room behind what
  // is written (kBulkSlack), the input is read only within its end.
  void keepTo(const char* q) {
    if (!cut) {
      const size_t size = q - from;
      if (size <= 32 && inputEnd - from >= 32) {
        std::memcpy(out, from, 32);
      } else {
        std::memcpy(out, from, size);
      }
      out += size;
    } else if (!dropped) {
      for (const char* p = from; p < q && !dropped; ++p) dropped = !isBlank(*p) && *p != '\r';
    }
    from = q;
  }
  void put(char c) {
    if (!cut) *out++ = c;
  }
  // A CR or NUL met in kept text: a CR is no part of the line, a NUL cuts
  // the rest of its output where the shape says so and is kept text
  // otherwise. True when `q` is one of them.
  bool keepLayoutByte(const char* q) {
    if (*q == '\r') {
      keepTo(q);
      from = q + 1;
      return true;
    }
    if (*q == '\0') {
      if (nulEnds) {
        keepTo(q);
        cut = true;
      }
      return true;
    }
    return false;
  }
  // A NUL met where the scan reads a byte that a backslash escapes.
  void meetNul(const char* q) {
    if (!nulEnds) return;
    keepTo(q);
    cut = true;
  }
  // The line's text has run to its end at `end`: kept up to it, and the
  // space appended where the shape appends one.
  void keepToEnd(const char* end, LineShape shape) {
    keepTo(end);
    if (shape.blankAppended) put(' ');
  }
};

// Where a removed comment keeps its columns: one blank per byte of [from, to),
// a tab for a tab and a space for any other byte; CRs are no part of a line.
inline void putBlanksFor(LineOutput& output, const char* from, const char* to) {
  for (const char* q = from; q < to; ++q)
    if (*q != '\r') output.put(*q == '\t' ? '\t' : ' ');
}

// A literal-aware filter whose per-line path runs its bulk scan over the line,
// and which notes causes by line and column.
class ScanningFilter : public LiteralFilter {
 public:
  explicit ScanningFilter(bool quickLines) : quickLines_(quickLines) {}

  // The line goes through the bulk scan as a last piece without LF, straight
  // into `output`: a line's output is at most the line and " \r\n". An empty
  // line is a lone LF, since an empty piece holds no line.
  void filterLine(std::string_view extended, std::string& output) override {
    static constexpr char kEmptyLine[] = "\n";
    const std::string_view line = extended.size() > 1 ? extended.substr(0, extended.size() - 1)
                                                      : std::string_view(kEmptyLine, 1);
    output.resize(line.size() + 3 + kBulkSlack);
    const char* end = filterLines(line, output.data());
    output.resize(end - 2 - output.data());
  }

 protected:
  // Columns count the line's bytes without its CRs, as the per-line path sees
  // it. Causes come left to right as a rule, so each column is counted on
  // from the last one of its line: a line of many causes costs its length
  // once, not once per cause.
  size_t columnOf(size_t line, const char* lineStart, const char* at) {
    if (line != columnLine_ || lineStart != columnLineStart_ || at < columnAt_) {
      columnLine_ = line;
      columnLineStart_ = columnAt_ = lineStart;
      column_ = 1;
    }
    // Most lines hold no CR before the cause: their bytes are counted at once.
    if (!std::memchr(columnAt_, '\r', at - columnAt_)) {
      column_ += at - columnAt_;
      columnAt_ = at;
    }
    for (; columnAt_ < at; ++columnAt_) column_ += *columnAt_ != '\r';
    return column_;
  }

  // A NUL at `at` that the literal-aware reading keeps as a byte of the line
  // (`where` names what holds it) is where the default reading ends the
  // line's output: noted on its line whatever the two readings give, as a
  // default output written in their place reads the same.
  void noteNul(size_t line, const char* lineStart, const char* at, std::string_view where) {
    if (!noting_) return;
    std::string text = "NUL byte";
    text.append(where);
    text.append(": the default remover ends the line's output here");
    note(line, lineStart, at, std::move(text), true);
  }

  // Called at the start of each bulk call: the last one's positions are gone.
  void forgetColumns() { columnLineStart_ = columnAt_ = nullptr; }

  // A report needs of each line only its first cause and its last: a line of
  // many causes keeps those two, so memory does not grow with their number.
  void note(size_t line, const char* lineStart, const char* at, CauseText text,
            bool standsAlone = false) {
    Cause cause{line, columnOf(line, lineStart, at), std::move(text), standsAlone};
    const size_t count = causes_.size();
    if (count >= 2 && causes_[count - 1].line == line && causes_[count - 2].line == line) {
      causes_.back() = std::move(cause);
    } else {
      causes_.push_back(std::move(cause));
    }
  }

  // A cause that outranks those noted on its line before it, which the
  // report then names in its place: it comes first of its line's.
  void noteFirst(size_t line, const char* lineStart, const char* at, CauseText text,
                 bool standsAlone = false) {
    size_t first = causes_.size();
    while (first > 0 && causes_[first - 1].line == line) --first;
    if (first == causes_.size()) return note(line, lineStart, at, std::move(text), standsAlone);
    Cause cause{line, columnOf(line, lineStart, at), std::move(text), standsAlone};
    Cause last = std::move(causes_.back());
    causes_.resize(first);
    causes_.push_back(std::move(cause));
    causes_.push_back(std::move(last));
  }

  // A bulk call's lines: all through `blocks`, the scan a block at once, when
  // the filter reads plainly (no comment pieces, `plain` for what else the
  // filter's own reading needs, and no causes noted unless the scan
  // `notesInBlocks`: it leaves every line where one may lie to `events`),
  // else one by one.
  template <class Blocks, class Quick, class Events>
  char* scanLines(const char* p, const char* end, char* out, bool plain, bool notesInBlocks,
                  Blocks blocks, Quick quick, Events events) {
    if (quickLines_ && !readingComments() && (notesInBlocks || !noting_) && plain)
      return blocks(out);
    return lineByLine(p, end, out, quick, events);
  }

  // A bulk call's lines one by one: each through `quick`, the one-step path,
  // which returns the line's LF or null for a line it does not take, else
  // through `events`, which returns where the next line starts.
  template <class Quick, class Events>
  char* lineByLine(const char* p, const char* end, char* out, Quick quick, Events events) {
    while (p < end) {
      if (const char* lf = quick(p, out)) {
        ++lines_;
        p = lf + 1;
      } else {
        p = readEventLine(p, out, events);
      }
    }
    return out;
  }

  // The line from p through `events`, the byte events, which returns where
  // the next line starts; recorded where a report asks (recordEventLines).
  template <class Events>
  const char* readEventLine(const char* p, char*& out, Events events) {
    if (!eventLines_) [[likely]]
      return events(p, out);
    EventLine line;
    line.line = lines_;
    line.begin = p;
    line.outBegin = out;
    line.before = blockStateBetweenLines();
    line.end = events(p, out);
    line.outEnd = out;
    line.after = blockStateBetweenLines();
    eventLines_->push_back(line);
    return line.end;
  }

  const bool quickLines_;
  size_t lines_ = 0;  // the lines finished since the last reset

 private:
  size_t columnLine_ = 0;
  const char* columnLineStart_ = nullptr;
  const char* columnAt_ = nullptr;
  size_t column_ = 1;
};

}  // namespace mcuclean
