/*
 * Collects pieces in one string and hands it to stdio when the next would not fit. What waits
 * always leaves before a piece that bypasses the string, which keeps the order.
 */
#include "gathered_output.h"

namespace mcuclean::cli {

GatheredOutput::GatheredOutput(std::FILE* stream, size_t capacity)
    : stream_(stream), capacity_(capacity) {
  waiting_.reserve(capacity_);
}

void GatheredOutput::append(std::string_view bytes) {
  if (waiting_.size() + bytes.size() > capacity_) writeOut();
  if (bytes.size() > capacity_) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    return;
  }
  waiting_.append(bytes);
}

void GatheredOutput::appendLine(std::string_view text) {
  // Strictly less, to leave room for the line end: with capacity 8, 7 bytes fit, while 8 make 9
  // and go out directly.
  if (text.size() < capacity_) {
    if (waiting_.size() + text.size() + 1 > capacity_) writeOut();
    waiting_.append(text).push_back('\n');
    return;
  }
  std::string whole;
  whole.reserve(text.size() + 1);
  whole.append(text).push_back('\n');
  append(whole);
}

void GatheredOutput::writeOut() {
  if (waiting_.empty()) return;
  std::fwrite(waiting_.data(), 1, waiting_.size(), stream_);
  waiting_.clear();
}

void GatheredOutput::writeOutAndFlush() {
  writeOut();
  std::fflush(stream_);
}

}  // namespace mcuclean::cli
