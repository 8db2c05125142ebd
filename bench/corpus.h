// Generated source text for the benchmarks: the file-level run (bench_gen) and
// the in-memory filter benchmarks (strip_bench) draw from the same pools, so
// their figures describe the same kind of input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mcuclean::bench {

enum class Kind { A51, Delphi, C };

// A few thousand distinct entries of one kind, each one or more whole lines
// with their line ends: A51 and Delphi end lines in CR LF as their sources
// usually do, C in LF. A file made of random picks from the pool repeats lines
// as real code does without being one block repeated verbatim, which would let
// branch predictors learn the whole input.
std::vector<std::string> makePool(Kind kind, uint64_t seed = 1);

// Hands out entries of a pool at random, the same sequence for the same seed.
class Picker {
 public:
  Picker(const std::vector<std::string>& pool, uint64_t seed) : pool_(pool), state_(seed) {}
  const std::string& next();

 private:
  const std::vector<std::string>& pool_;
  uint64_t state_;
};

// `minBytes` or a little more of picked entries, ending at a line end.
std::string makeText(Kind kind, size_t minBytes, uint64_t seed = 1);

struct TextStats {
  uint64_t bytes = 0;
  uint64_t lines = 0;
  uint64_t commentLines = 0;  // lines holding a comment marker
};
TextStats measure(Kind kind, std::string_view text);

}  // namespace mcuclean::bench
