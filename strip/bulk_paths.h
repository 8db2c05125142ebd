// What stands behind LineFilter::filterLines: a plain byte loop per filter, and
// the vector scans, compiled once per vector target and chosen at run time.
// Internal to the core; its tests and fuzz targets use it to compare each
// vector target against the plain loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "strip/line_shape.h"

namespace mcuclean::bulk {

// The plain loops follow the contract of LineFilter::filterLines: `raw` holds
// whole lines, each ending in LF, with CRs still in them, and may end in a last
// piece without LF, which is a line all the same. They state each rule in its
// plainest form; they serve where no vector target fits the processor, and as
// the reference the tests hold every vector scan to.

// A51 and Delphi: each line cut at the first `marker`, in `shape` (in the
// default one also at its first NUL, and the appended space where no marker
// or NUL cut it).
char* plainMarkerLines(std::string_view marker, std::string_view raw, char* out,
                       LineShape shape = kDefaultShape);

// C/C++: `inside` is the block state before raw, and after it on return.
char* plainCppLines(std::string_view raw, char* out, bool& inside);

// Calls `onLine` with each line of `raw` as the reader makes it: cut at LF,
// CRs dropped, the piece behind the last LF a line when it holds a byte.
template <class OnLine>
void forEachLine(std::string_view raw, OnLine onLine) {
  std::string line;
  for (size_t begin = 0; begin < raw.size();) {
    const size_t lf = raw.find('\n', begin);
    const size_t end = lf == std::string_view::npos ? raw.size() : lf;
    line.clear();
    for (char c : raw.substr(begin, end - begin))
      if (c != '\r') line.push_back(c);
    onLine(std::string_view(line));
    begin = end + 1;
  }
}

// The vector targets the scans were compiled for that this processor runs,
// as Highway's target bits (HWY_AVX2, HWY_NEON, ...), best first. A target
// without vectors (HWY_EMU128, HWY_SCALAR) takes the plain loop.
std::vector<int64_t> availableTargets();
std::string targetName(int64_t target);

// While it lives, the filters' bulk paths and the byte searches run on
// `target` only, one of availableTargets(); the best one again afterwards.
// Process-wide, and only in the test library (mcuclean_strip_testing), which
// the programs do not link.
class ScopedTarget {
 public:
  explicit ScopedTarget(int64_t target);
  ~ScopedTarget();
  ScopedTarget(const ScopedTarget&) = delete;
  ScopedTarget& operator=(const ScopedTarget&) = delete;
};

}  // namespace mcuclean::bulk
