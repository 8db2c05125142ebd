// The reader's way of cutting bytes into lines, written the plainest way, for
// the tests and the fuzz targets to check against. No test framework here: the
// fuzz targets include it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mcuclean::testing {

// One line of raw input as the bulk path receives it: its bytes up to and
// including its LF (absent only for a last piece), CRs still in it.
struct RawLine {
  std::string_view raw;
  std::string line;  // CRs dropped, LF left off: what filterLine receives, less the space
};

// Cuts bytes into lines at every LF, dropping CRs; the piece behind the last
// LF is a line when it holds at least one byte.
inline std::vector<RawLine> rawLinesOf(std::string_view bytes) {
  std::vector<RawLine> lines;
  size_t begin = 0;
  while (begin < bytes.size()) {
    const size_t lf = bytes.find('\n', begin);
    const size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    RawLine line{bytes.substr(begin, end - begin), {}};
    for (char c : line.raw)
      if (c != '\r' && c != '\n') line.line.push_back(c);
    lines.push_back(std::move(line));
    begin = end;
  }
  return lines;
}

}  // namespace mcuclean::testing
