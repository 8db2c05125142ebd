// A source and what a conversion wrote for it, paired line for line for a
// side-by-side view: which bytes of each source line are gone from its
// target line, and which bytes the target line has in their place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "strip/options.h"

namespace mcuclean::project {

struct ByteRange {
  size_t begin = 0;
  size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct PreviewLine {
  size_t number = 0;               // counted from 1
  std::string source;              // the line as the removers read it: no LF, no CRs
  std::string output;              // the target's line without its CR LF
  std::vector<ByteRange> removed;  // bytes of `source` that `output` does not hold
  std::vector<ByteRange> added;    // bytes of `output` that stand for removed ones (a blank)
  std::vector<Warning> warnings;   // the findings on this line
  bool cut = false;                // longer than shown: see cutLine
};

// A stretch of a file's paired lines: lines[0] is line first + 1.
struct PairedLines {
  std::vector<PreviewLine> lines;
  size_t first = 0;
  size_t total = 0;  // the lines of the whole file, the more of its two sides'
};

// The lines [first, first + most) (from 0) of bytes that come a piece at a
// time, each kept up to `keep` bytes, the others only counted: the lines of
// a source as the removers read it (cut at LF, CRs dropped, ended by its
// first Ctrl-Z), or of a target (cut at CR LF). Holds the kept lines alone,
// whatever the pieces or the file.
class LineStretch {
 public:
  enum class Side { Source, Target };
  LineStretch(Side side, size_t first, size_t most, size_t keep);

  void add(std::string_view bytes);
  // After the last piece: ends a last line that has no line end.
  void finish();

  std::vector<std::string>& lines() { return lines_; }
  size_t total() const { return total_; }

 private:
  void addToLine(std::string_view bytes);
  void endLine();
  void addSource(std::string_view bytes);
  void addTarget(std::string_view bytes);

  Side side_;
  size_t first_;
  size_t most_;
  size_t keep_;
  std::vector<std::string> lines_;
  size_t total_ = 0;
  bool lineOpen_ = false;  // bytes of a line not yet ended have come
  bool crWaits_ = false;   // a target's piece ended in a CR: a line end if an LF follows
  bool ended_ = false;     // a source's Ctrl-Z came
};

// Pairs the lines of `source` (cut at LF, CRs dropped, ended by its first
// Ctrl-Z, as the removers read it) with those of `output` (cut at CR LF).
// Each target line is taken as its source line, with one space appended,
// less some stretches and with a few bytes put in: the pairing looks for the
// fewest such stretches, so it marks exactly what differs. The appended
// space itself is not marked. Linear in the text except where a line's
// changed middle has no simple shape, which costs its two lengths' product,
// up to a bound beyond which bytes are matched first come first served.
std::vector<PreviewLine> pairLines(std::string_view source, std::string_view output,
                                   const std::vector<Warning>& warnings);
// The same for the lines [first, first + most) (from 0) alone: those before
// and after are counted, not copied, so that a stretch of a large file costs
// memory for its own lines only.
PairedLines pairLines(std::string_view source, std::string_view output,
                      const std::vector<Warning>& warnings, size_t first, size_t most);

// Pairs the kept lines of a source's stretch with those of its target's,
// both from line first + 1 (and takes them: both are left empty), with the
// findings of `warnings` that lie on them; the total is the more of theirs.
PairedLines pairStretches(LineStretch& sources, LineStretch& outputs,
                          const std::vector<Warning>& warnings, size_t first);

// Cuts each side of `line` to at most `most` bytes (never inside a UTF-8
// character) with its ranges, and marks it cut when anything was.
void cutLine(PreviewLine& line, size_t most);

// The same for one line: the stretches of `extended` (a source line with
// its appended space) that `output` lacks, and those of `output` that are new.
void alignLine(std::string_view extended, std::string_view output, std::vector<ByteRange>& removed,
               std::vector<ByteRange>& added);

}  // namespace mcuclean::project
