// Shared pieces of the fuzz targets: the input's split into choices and file
// bytes, the reader's way of cutting bytes into lines, and a run of a filter
// through both of its entry points.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "strip/byte_blocks.h"
#include "strip/filters.h"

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

// One line of raw input as the bulk path receives it: its bytes up to and
// including its LF (absent only for a last piece), CRs still in it.
struct RawLine {
  std::string_view raw;
  std::string line;  // CRs dropped, LF left off: what filterLine receives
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

inline bool holdsLineEndOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Feeds one filter a run of lines the way a conversion run does: groups of
// whole lines through filterLines(), some groups' last line, and every last
// piece without LF, through filterLine(). The bulk path gets exact-size heap
// copies, so the sanitizer sees any read past the input or write past the room
// promised, and scans with AVX2 (where the processor has it) or with SSE2, as
// chosen. Returns what the target would receive, every line ending in CR LF.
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
  blocks::avx2Disabled = choices.below(2) == 0;
  size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].raw.back() != '\n') {
      byLine(lines[i++]);
      continue;
    }
    const size_t group = 1 + choices.below(8);
    size_t end = i;
    while (end < lines.size() && end - i < group && lines[end].raw.back() == '\n') ++end;
    const size_t bulkEnd = end - choices.below(2);
    if (bulkEnd > i) {
      const char* from = lines[i].raw.data();
      const size_t size = lines[bulkEnd - 1].raw.data() + lines[bulkEnd - 1].raw.size() - from;
      const std::vector<char> raw(from, from + size);
      const size_t room = maxBulkOutput(size);
      const std::unique_ptr<char[]> out(new char[room]);
      char* written = filter.filterLines(std::string_view(raw.data(), size), out.get());
      require(written >= out.get() && static_cast<size_t>(written - out.get()) + kBulkSlack <= room,
              "filterLines reports more than its room", std::string_view(raw.data(), size));
      target.append(out.get(), written);
    }
    for (size_t k = bulkEnd; k < end; ++k) byLine(lines[k]);
    i = end;
  }
  blocks::avx2Disabled = false;
  return target;
}

// Splits a target at CR LF, requiring every line to end in it and to hold no
// CR, LF or NUL.
inline std::vector<std::string_view> targetLines(std::string_view target) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  while (begin < target.size()) {
    const size_t crlf = target.find("\r\n", begin);
    require(crlf != std::string_view::npos, "target line without CR LF", target.substr(begin));
    const std::string_view line = target.substr(begin, crlf - begin);
    require(!holdsLineEndOrNul(line), "target line holds CR, LF or NUL", line);
    lines.push_back(line);
    begin = crlf + 2;
  }
  return lines;
}

// Filters one line through the per-line path and requires what every filter
// promises: an output without CR, LF or NUL. Returns the output.
inline std::string filterOneLine(LineFilter& filter, const RawLine& line) {
  std::string buffer;
  filter.filterLine(line.line + ' ', buffer);
  require(!holdsLineEndOrNul(buffer), "output holds CR, LF or NUL", line.line);
  return buffer;
}

// Filters the lines once more from the start state, through a mix of bulk and
// per-line calls, and requires the target to hold `expected`, line for line.
inline void requireBulkAgrees(LineFilter& filter, const std::vector<RawLine>& lines, Input& input,
                              const std::vector<std::string>& expected) {
  filter.reset();
  const std::string bytes = runMixed(filter, lines, input.choices);
  const std::vector<std::string_view> target = targetLines(bytes);
  require(target.size() == lines.size(), "not one target line per source line", input.bytes);
  for (size_t k = 0; k < lines.size(); ++k)
    require(target[k] == expected[k], "bulk and per-line paths disagree", lines[k].raw);
}

}  // namespace mcuclean::fuzz
