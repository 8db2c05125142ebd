#include "preview_lines.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mcuclean::project {

namespace {

// Beyond this many cells the middle of a line is matched greedily.
constexpr size_t kMostCells = size_t{1} << 20;

std::vector<std::string> sourceLines(std::string_view source) {
  if (const size_t ctrlZ = source.find('\x1a'); ctrlZ != std::string_view::npos) {
    source = source.substr(0, ctrlZ);
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = source.size();
    std::string line;
    line.reserve(end - start);
    for (size_t i = start; i < end; ++i) {
      if (source[i] != '\r') line.push_back(source[i]);
    }
    lines.push_back(std::move(line));
    start = last ? end : end + 1;
  }
  return lines;
}

std::vector<std::string> outputLines(std::string_view output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(output.substr(start));
      break;
    }
    lines.emplace_back(output.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void addRange(std::vector<ByteRange>& ranges, size_t begin, size_t end) {
  if (begin >= end) return;
  if (!ranges.empty() && ranges.back().end == begin) {
    ranges.back().end = end;
  } else {
    ranges.push_back({begin, end});
  }
}

// The middle of a line, where neither end matches: the alignment with the
// fewest stretches removed or added, then the fewest bytes in them. Three
// tables, as usual for gaps that cost more to open than to extend: the best
// cost of ending in a match, a removal or an addition.
void alignMiddle(std::string_view from, std::string_view to, size_t fromAt, size_t toAt,
                 bool endsInAppendedSpace, std::vector<ByteRange>& removed,
                 std::vector<ByteRange>& added) {
  const size_t n = from.size();
  const size_t m = to.size();
  // A stretch costs far more than its bytes; a byte costs two, and a target
  // byte paired with the appended space one more: a line cut before " // x"
  // kept the blank before the marker, not the one appended.
  constexpr uint32_t kOpen = 1u << 20;
  constexpr uint32_t kByte = 2;
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max() / 2;
  enum State : uint8_t { kMatch, kRemove, kAdd };
  const size_t width = m + 1;
  std::vector<uint32_t> cost[3];
  std::vector<uint8_t> from_[3];  // the state each cell's best cost came from
  for (int s = 0; s < 3; ++s) {
    cost[s].assign((n + 1) * width, kNone);
    from_[s].assign((n + 1) * width, kMatch);
  }
  cost[kMatch][0] = 0;
  for (size_t i = 0; i <= n; ++i) {
    for (size_t j = 0; j <= m; ++j) {
      const size_t at = i * width + j;
      if (i > 0 && j > 0 && from[i - 1] == to[j - 1]) {
        const size_t before = at - width - 1;
        const uint32_t extra = endsInAppendedSpace && i == n ? 1 : 0;
        for (int s = 0; s < 3; ++s) {
          if (cost[s][before] + extra < cost[kMatch][at]) {
            cost[kMatch][at] = cost[s][before] + extra;
            from_[kMatch][at] = static_cast<uint8_t>(s);
          }
        }
      }
      if (i > 0) {
        const size_t before = at - width;
        for (int s = 0; s < 3; ++s) {
          const uint32_t c = cost[s][before] + (s == kRemove ? kByte : kOpen + kByte);
          if (c < cost[kRemove][at]) {
            cost[kRemove][at] = c;
            from_[kRemove][at] = static_cast<uint8_t>(s);
          }
        }
      }
      if (j > 0) {
        const size_t before = at - 1;
        for (int s = 0; s < 3; ++s) {
          const uint32_t c = cost[s][before] + (s == kAdd ? kByte : kOpen + kByte);
          if (c < cost[kAdd][at]) {
            cost[kAdd][at] = c;
            from_[kAdd][at] = static_cast<uint8_t>(s);
          }
        }
      }
    }
  }
  int state = kMatch;
  const size_t end = n * width + m;
  for (int s = 0; s < 3; ++s) {
    if (cost[s][end] < cost[state][end]) state = s;
  }
  std::vector<ByteRange> gone;
  std::vector<ByteRange> put;
  size_t i = n;
  size_t j = m;
  while (i > 0 || j > 0) {
    const int previous = from_[state][i * width + j];
    if (state == kMatch) {
      --i;
      --j;
    } else if (state == kRemove) {
      gone.push_back({fromAt + i - 1, fromAt + i});
      --i;
    } else {
      put.push_back({toAt + j - 1, toAt + j});
      --j;
    }
    state = previous;
  }
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) addRange(removed, it->begin, it->end);
  for (auto it = put.rbegin(); it != put.rend(); ++it) addRange(added, it->begin, it->end);
}

// First come, first served: each target byte takes the next source byte
// that equals it, if there is one before the end.
void alignGreedily(std::string_view from, std::string_view to, size_t fromAt, size_t toAt,
                   std::vector<ByteRange>& removed, std::vector<ByteRange>& added) {
  size_t i = 0;
  for (size_t j = 0; j < to.size(); ++j) {
    const size_t found = from.find(to[j], i);
    if (found == std::string_view::npos) {
      addRange(added, toAt + j, toAt + j + 1);
      continue;
    }
    addRange(removed, fromAt + i, fromAt + found);
    i = found + 1;
  }
  addRange(removed, fromAt + i, fromAt + from.size());
}

}  // namespace

void alignLine(std::string_view extended, std::string_view output, std::vector<ByteRange>& removed,
               std::vector<ByteRange>& added) {
  size_t prefix = 0;
  while (prefix < extended.size() && prefix < output.size() && extended[prefix] == output[prefix]) {
    ++prefix;
  }
  const size_t ownEnd = extended.empty() ? 0 : extended.size() - 1;
  if (prefix >= ownEnd) {  // all of the source line is there
    addRange(removed, prefix, extended.size());
    addRange(added, prefix, output.size());
    return;
  }
  // The appended space is left to the middle, which pairs it last of all.
  size_t suffix = 0;
  while (suffix < ownEnd - prefix && suffix < output.size() - prefix &&
         extended[ownEnd - 1 - suffix] == output[output.size() - 1 - suffix]) {
    ++suffix;
  }
  const bool keepsAppended = suffix == 0;
  const size_t fromEnd = keepsAppended ? extended.size() : ownEnd - suffix;
  const size_t toEnd = output.size() - suffix;
  std::string_view from = extended.substr(prefix, fromEnd - prefix);
  const std::string_view to = output.substr(prefix, toEnd - prefix);
  if (to.empty()) {
    addRange(removed, prefix, fromEnd);
  } else if (from.empty()) {
    addRange(added, prefix, toEnd);
  } else if ((from.size() + 1) * (to.size() + 1) <= kMostCells) {
    alignMiddle(from, to, prefix, prefix, keepsAppended, removed, added);
  } else {
    alignGreedily(from, to, prefix, prefix, removed, added);
  }
  // With a suffix matched, the appended space was cut off behind it.
  if (!keepsAppended) addRange(removed, ownEnd, extended.size());
}

std::vector<PreviewLine> pairLines(std::string_view source, std::string_view output,
                                   const std::vector<Warning>& warnings) {
  std::vector<std::string> sources = sourceLines(source);
  std::vector<std::string> outputs = outputLines(output);
  std::vector<PreviewLine> lines(std::max(sources.size(), outputs.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    PreviewLine& line = lines[i];
    line.number = i + 1;
    if (i < sources.size()) line.source = std::move(sources[i]);
    if (i < outputs.size()) line.output = std::move(outputs[i]);
    std::vector<ByteRange> removed;
    alignLine(line.source + ' ', line.output, removed, line.added);
    // The appended space is no byte of the source line as shown.
    for (ByteRange range : removed) {
      range.end = std::min(range.end, line.source.size());
      if (range.begin < range.end) line.removed.push_back(range);
    }
  }
  for (const Warning& warning : warnings) {
    if (warning.line >= 1 && warning.line <= lines.size()) {
      lines[warning.line - 1].warnings.push_back(warning);
    }
  }
  return lines;
}

}  // namespace mcuclean::project
