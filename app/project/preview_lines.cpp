#include "preview_lines.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mcuclean::project {

namespace {

// Beyond this many cells the middle of a line is matched greedily.
constexpr size_t kMostCells = size_t{1} << 20;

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
// that equals it, if there is one before the end. A byte not found from one
// place on is not looked for again, as the place only moves forward: each
// search either moves it or rules a byte value out, so the cost stays linear.
void alignGreedily(std::string_view from, std::string_view to, size_t fromAt, size_t toAt,
                   std::vector<ByteRange>& removed, std::vector<ByteRange>& added) {
  bool gone[256] = {};
  size_t i = 0;
  for (size_t j = 0; j < to.size(); ++j) {
    const auto byte = static_cast<unsigned char>(to[j]);
    const size_t found = gone[byte] ? std::string_view::npos : from.find(to[j], i);
    if (found == std::string_view::npos) {
      gone[byte] = true;
      addRange(added, toAt + j, toAt + j + 1);
      continue;
    }
    addRange(removed, fromAt + i, fromAt + found);
    i = found + 1;
  }
  addRange(removed, fromAt + i, fromAt + from.size());
}

// `bytes` cut to at most `most` bytes, not inside a UTF-8 character.
size_t cutPlace(const std::string& bytes, size_t most) {
  if (bytes.size() <= most) return bytes.size();
  size_t at = most;
  for (int back = 0; back < 3 && at > 0 && (static_cast<unsigned char>(bytes[at]) & 0xc0) == 0x80;
       ++back) {
    --at;
  }
  return at;
}

void cutSide(std::string& bytes, std::vector<ByteRange>& ranges, size_t at) {
  bytes.resize(at);
  std::vector<ByteRange> kept;
  for (ByteRange range : ranges) {
    range.end = std::min(range.end, at);
    if (range.begin < range.end) kept.push_back(range);
  }
  ranges = std::move(kept);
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
  return pairLines(source, output, warnings, 0, std::numeric_limits<size_t>::max()).lines;
}

PairedLines pairLines(std::string_view source, std::string_view output,
                      const std::vector<Warning>& warnings, size_t first, size_t most) {
  constexpr size_t kWhole = std::numeric_limits<size_t>::max();
  LineStretch sources(LineStretch::Side::Source, first, most, kWhole);
  LineStretch outputs(LineStretch::Side::Target, first, most, kWhole);
  sources.add(source);
  sources.finish();
  outputs.add(output);
  outputs.finish();
  return pairStretches(sources, outputs, warnings, first);
}

PairedLines pairStretches(LineStretch& sourceStretch, LineStretch& outputStretch,
                          const std::vector<Warning>& warnings, size_t first) {
  std::vector<std::string>& sources = sourceStretch.lines();
  std::vector<std::string>& outputs = outputStretch.lines();
  PairedLines paired;
  paired.total = std::max(sourceStretch.total(), outputStretch.total());
  paired.first = std::min(first, paired.total);
  std::vector<PreviewLine>& lines = paired.lines;
  lines.resize(std::max(sources.size(), outputs.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    PreviewLine& line = lines[i];
    line.number = first + i + 1;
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
  sources.clear();
  outputs.clear();
  for (const Warning& warning : warnings) {
    if (warning.line > first && warning.line - first <= lines.size()) {
      lines[warning.line - first - 1].warnings.push_back(warning);
    }
  }
  return paired;
}

LineStretch::LineStretch(Side side, size_t first, size_t most, size_t keep)
    : side_(side), first_(first), most_(most), keep_(keep) {}

void LineStretch::add(std::string_view bytes) {
  if (side_ == Side::Source) {
    addSource(bytes);
  } else {
    addTarget(bytes);
  }
}

void LineStretch::finish() {
  if (crWaits_) {
    crWaits_ = false;
    addToLine("\r");
  }
  if (lineOpen_) endLine();
}

// Only the bytes of a kept line are copied, and only up to `keep_`.
void LineStretch::addToLine(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!lineOpen_) {
    lineOpen_ = true;
    if (total_ >= first_ && total_ - first_ < most_) lines_.emplace_back();
  }
  if (total_ < first_ || total_ - first_ >= most_) return;
  std::string& line = lines_.back();
  if (side_ == Side::Target) {
    line.append(bytes.substr(0, keep_ - std::min(keep_, line.size())));
    return;
  }
  for (size_t i = 0; i < bytes.size() && line.size() < keep_; ++i) {
    if (bytes[i] != '\r') line.push_back(bytes[i]);
  }
}

void LineStretch::endLine() {
  if (!lineOpen_ && total_ >= first_ && total_ - first_ < most_) lines_.emplace_back();
  lineOpen_ = false;
  ++total_;
}

void LineStretch::addSource(std::string_view bytes) {
  if (ended_) return;
  if (const size_t ctrlZ = bytes.find('\x1a'); ctrlZ != std::string_view::npos) {
    bytes = bytes.substr(0, ctrlZ);
    ended_ = true;
  }
  size_t start = 0;
  for (size_t lf; (lf = bytes.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    addToLine(bytes.substr(start, lf - start));
    endLine();
  }
  addToLine(bytes.substr(start));
}

// A CR LF may come split between two pieces: a piece's last CR waits for
// the next one's first byte.
void LineStretch::addTarget(std::string_view bytes) {
  size_t start = 0;
  if (crWaits_ && !bytes.empty()) {
    crWaits_ = false;
    if (bytes[0] == '\n') {
      endLine();
      start = 1;
    } else {
      addToLine("\r");
    }
  }
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    addToLine(bytes.substr(start, end - start));
    endLine();
  }
  std::string_view rest = bytes.substr(start);
  if (!rest.empty() && rest.back() == '\r') {
    rest.remove_suffix(1);
    crWaits_ = true;
  }
  addToLine(rest);
}

void cutLine(PreviewLine& line, size_t most) {
  const size_t sourceAt = cutPlace(line.source, most);
  const size_t outputAt = cutPlace(line.output, most);
  if (sourceAt == line.source.size() && outputAt == line.output.size()) return;
  cutSide(line.source, line.removed, sourceAt);
  cutSide(line.output, line.added, outputAt);
  line.cut = true;
}

}  // namespace mcuclean::project
