#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_support.h"
#include "strip/cpp_filter.h"

namespace mcuclean::fuzz {
namespace {

// The block-comment scan written the plainest way: one byte at a time.
std::pair<std::string, bool> referenceScan(std::string_view extended, bool inside) {
  std::string kept;
  for (size_t i = 0; i < extended.size();) {
    const bool pair = i + 1 < extended.size();
    if (inside) {
      if (pair && extended[i] == '*' && extended[i + 1] == '/') {
        inside = false;
        i += 2;
      } else {
        ++i;
      }
    } else if (pair && extended[i] == '/' && extended[i + 1] == '/') {
      break;
    } else if (pair && extended[i] == '/' && extended[i + 1] == '*') {
      inside = true;
      i += 2;
    } else {
      kept.push_back(extended[i++]);
    }
  }
  if (extended.front() == '\0') kept.clear();
  kept.resize(std::min(kept.size(), kept.find('\0')));
  return {kept, inside};
}

bool isSubsequence(std::string_view part, std::string_view whole) {
  size_t k = 0;
  for (char c : whole)
    if (k < part.size() && part[k] == c) ++k;
  return k == part.size();
}

// A line without markers leaves the state as it is and shows it: kept
// outside a block, dropped inside one.
bool insideBlock(LineFilter& filter) {
  std::string buffer;
  filter.filterLine("probe ", buffer);
  return buffer.empty();
}

}  // namespace
}  // namespace mcuclean::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mcuclean;
  using namespace mcuclean::fuzz;
  Input input = splitInput(data, size);
  const std::vector<RawLine> lines = rawLinesOf(input.bytes);
  const auto filter = makeCppFilter();
  std::vector<std::string> expected;
  bool inside = false;
  for (const RawLine& line : lines) {
    const std::string extended = line.line + ' ';
    const std::string buffer = filterOneLine(*filter, line);
    require(isSubsequence(buffer, extended), "output is not a subsequence of the extended line",
            line.line);
    const auto [reference, insideAfter] = referenceScan(extended, inside);
    require(insideBlock(*filter) == insideAfter, "block state differs from the reference scan",
            line.line);
    require(buffer == reference, "output differs from the reference scan", line.line);
    inside = insideAfter;
    expected.push_back(buffer);
  }
  std::string plain(maxBulkOutput(input.bytes.size()), '\0');
  bool plainInside = false;
  plain.resize(bulk::plainCppLines(input.bytes, plain.data(), plainInside) - plain.data());
  requirePlainAgrees(input.bytes, plain, expected);
  require(plainInside == inside, "plain loop ends in another block state", input.bytes);
  requireBulkAgrees(*filter, lines, input, expected);
  require(insideBlock(*filter) == inside, "bulk path ends in another block state", input.bytes);
  return 0;
}
