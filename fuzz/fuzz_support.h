// Shared pieces of the fuzz targets: the input's split into choices and file
// bytes, and a run of a filter through both of its entry points. The reader's
// way of cutting bytes into lines comes from the tests' support.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "strip/bulk_paths.h"
#include "strip/filters.h"
#include "tests/strip/raw_lines.h"

namespace mcuclean::fuzz {

// Stops the run with a readable report; libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property violated: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  bytes:");
    for (unsigned char c : detail) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
  }
  std::abort();
}

inline void require(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

// Small deterministic generator for the choices a target makes (chunk sizes,
// which entry point takes a line), seeded from the input's first bytes so that
// a saved input replays the same way.
class Choices {
 public:
  explicit Choices(uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t below(uint32_t bound) { return next() % bound; }

 private:
  uint32_t state_;
};

struct Input {
  Choices choices;
  std::string_view bytes;
};

// The first two bytes seed the choices; the rest is the file.
inline Input splitInput(const uint8_t* data, size_t size) {
  uint32_t seed = 0;
  size_t used = 0;
  while (used < 2 && used < size) seed = seed << 8 | data[used++];
  return {Choices(seed), std::string_view(reinterpret_cast<const char*>(data) + used, size - used)};
}

using testing::RawLine;
using testing::rawLinesOf;

// What a line of output may hold: never a CR or LF, and a NUL only where the
// filter reads quotes (there a NUL is a byte like any other; the default
// filters end a line's output at it).
enum class Nul { Cut, Kept };

inline bool holdsForbiddenByte(std::string_view text, Nul nul) {
  const std::string_view forbidden("\r\n\0", nul == Nul::Kept ? 2 : 3);
  return text.find_first_of(forbidden) != std::string_view::npos;
}

// Feeds one filter a run of lines the way a conversion run does: groups of
// whole lines through filterLines(), some groups' last line through
// filterLine(), and a last piece without LF through either. The bulk path gets
// exact-size heap copies, so the sanitizer sees any read past the input or
// write past the room promised, and runs on one vector target as chosen.
// Returns what the target would receive, every line ending in CR LF.
inline std::string runMixed(LineFilter& filter, const std::vector<RawLine>& lines,
                            Choices& choices) {
  std::string target;
  std::string current, buffer;
  auto byLine = [&](const RawLine& line) {
    current = line.line + ' ';
    filter.filterLine(current, buffer);
    target += buffer;
    target += "\r\n";
  };
  auto inBulk = [&](const char* from, size_t size) {
    const std::vector<char> raw(from, from + size);
    const size_t room = maxBulkOutput(size);
    const std::unique_ptr<char[]> out(new char[room]);
    char* written = filter.filterLines(std::string_view(raw.data(), size), out.get());
    require(written >= out.get() && static_cast<size_t>(written - out.get()) + kBulkSlack <= room,
            "filterLines reports more than its room", std::string_view(raw.data(), size));
    target.append(out.get(), written);
  };
  const std::vector<int64_t> targets = bulk::availableTargets();
  const bulk::ScopedTarget only(targets[choices.below(targets.size())]);
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].raw.back() != '\n') {
      if (choices.below(2) == 0) {
        byLine(lines[i]);
      } else {
        inBulk(lines[i].raw.data(), lines[i].raw.size());
      }
      ++i;
      continue;
    }
    const size_t group = 1 + choices.below(8);
    size_t end = i;
    while (end < lines.size() && end - i < group && lines[end].raw.back() == '\n') ++end;
    const size_t bulkEnd = end - choices.below(2);
    if (bulkEnd > i) {
      const char* from = lines[i].raw.data();
      inBulk(from, lines[bulkEnd - 1].raw.data() + lines[bulkEnd - 1].raw.size() - from);
    }
    for (size_t k = bulkEnd; k < end; ++k) byLine(lines[k]);
    i = end;
  }
  return target;
}

// The plain loop behind the bulk paths over the whole input, from the start
// state, must give `expected`, line for line, each followed by CR LF.
inline void requirePlainAgrees(std::string_view bytes, const std::string& plain,
                               const std::vector<std::string>& expected) {
  std::string joined;
  for (const std::string& line : expected) joined += line + "\r\n";
  require(plain == joined, "plain loop and per-line path disagree", bytes);
}

// Splits a target at CR LF, requiring every line to end in it and to hold no
// CR or LF (nor a NUL, unless `nul` keeps it).
inline std::vector<std::string_view> targetLines(std::string_view target, Nul nul) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  while (begin < target.size()) {
    const size_t crlf = target.find("\r\n", begin);
    require(crlf != std::string_view::npos, "target line without CR LF", target.substr(begin));
    const std::string_view line = target.substr(begin, crlf - begin);
    require(!holdsForbiddenByte(line, nul), "target line holds CR, LF or a cut NUL", line);
    lines.push_back(line);
    begin = crlf + 2;
  }
  return lines;
}

// Filters one line through the per-line path and requires what every filter
// promises: an output without CR or LF, and without NUL unless `nul` keeps it.
// Returns the output.
inline std::string filterOneLine(LineFilter& filter, const RawLine& line, Nul nul = Nul::Cut) {
  std::string buffer;
  filter.filterLine(line.line + ' ', buffer);
  require(!holdsForbiddenByte(buffer, nul), "output holds CR, LF or a cut NUL", line.line);
  return buffer;
}

// Filters the lines once more from the start state, through a mix of bulk and
// per-line calls, and requires the target to hold `expected`, line for line.
inline void requireBulkAgrees(LineFilter& filter, const std::vector<RawLine>& lines, Input& input,
                              const std::vector<std::string>& expected, Nul nul = Nul::Cut) {
  filter.reset();
  const std::string bytes = runMixed(filter, lines, input.choices);
  const std::vector<std::string_view> target = targetLines(bytes, nul);
  require(target.size() == lines.size(), "not one target line per source line", input.bytes);
  for (size_t k = 0; k < lines.size(); ++k)
    require(target[k] == expected[k], "bulk and per-line paths disagree", lines[k].raw);
}

}  // namespace mcuclean::fuzz
