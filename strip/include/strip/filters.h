// Line filters: the step that turns one source line into the text written for
// it, per line and in bulk.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "strip/removers.h"

namespace mcuclean {

// One remover's filter. It may carry state from line to line (the C/C++
// filter's block state); both entry points share it, so lines may be fed
// through either in any mix and give the same result.
class LineFilter {
 public:
  virtual ~LineFilter() = default;

  // Returns to the state a run starts in.
  virtual void reset() {}

  // Reads one extended line (a line as read, without CRs or LF, with one space
  // appended) and replaces `output` with its text, cut before its first NUL
  // byte.
  virtual void filterLine(std::string_view extendedLine, std::string& output) = 0;

  // Bulk form of filterLine. `raw` holds whole lines, each ending in LF, with
  // CRs still in them (a CR never belongs to a line); it may end in a last
  // piece without LF, which is a line all the same. Writes each line's output
  // text followed by CR LF to `out`, which must have room for
  // maxBulkOutput(raw.size()) bytes, and returns the end of what it wrote.
  virtual char* filterLines(std::string_view raw, char* out) = 0;

  // True when the output of the line just filtered lacks a byte that the
  // filter moved on to the next line (the C/C++ '/' before a splice): a
  // caller that meets the input's end behind that line gives the output to
  // putBackHeldByte before writing it.
  virtual bool holdsByteForNextLine() const { return false; }
  // Puts the byte held for a next line back into `output`, the output of the
  // line just filtered, where it stood.
  virtual void putBackHeldByte(std::string& /*output*/) const {}
};

// Room filterLines() needs: an output line is at most its raw line (with its
// LF) plus two bytes, a last piece without LF at most itself plus three, and
// the filters may store bytes past the end of what they report written: up to
// kBulkSlack, and what they wrote of a line before reading it again from its
// start, which stays within that line's own room.
inline constexpr size_t kBulkSlack = 64;
inline constexpr size_t maxBulkOutput(size_t rawSize) { return 3 * rawSize + 1 + kBulkSlack; }

std::unique_ptr<LineFilter> makeLineFilter(Remover remover);

}  // namespace mcuclean
