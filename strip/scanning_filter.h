// The machinery the literal-aware filters share: the output of a line as it is
// built, and the per-line path through the bulk scan. Internal to the core.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "strip/literal_filter.h"

namespace mcuclean {

// The output of one line as it is built: kept text is copied from `from` up to
// each place where the scan stops keeping, unless a NUL has cut the line.
struct LineOutput {
  char* out;
  const char* from;
  bool cut;
  const char* inputEnd;  // the end of what the filter was given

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
    }
    from = q;
  }
  void put(char c) {
    if (!cut) *out++ = c;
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

  void filterLine(std::string_view extended, std::string& output) override {
    line_.assign(extended.data(), extended.size() - 1);
    line_.push_back('\n');
    if (scratch_.size() < maxBulkOutput(line_.size())) scratch_.resize(maxBulkOutput(line_.size()));
    const char* end = filterLines(line_, scratch_.data());
    output.assign(scratch_.data(), end - 2 - scratch_.data());
  }

 protected:
  // Columns count the line's bytes without its CRs, as the per-line path sees it.
  static size_t columnOf(const char* lineStart, const char* at) {
    size_t column = 1;
    for (const char* q = lineStart; q < at; ++q) column += *q != '\r';
    return column;
  }

  void note(size_t line, const char* lineStart, const char* at, std::string text) {
    causes_.push_back({line, columnOf(lineStart, at), std::move(text)});
  }

  const bool quickLines_;

 private:
  std::string line_;
  std::string scratch_;
};

}  // namespace mcuclean
