#include "messages.h"

namespace mcuclean::tree {

void Messages::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  writeLineLocked(text);
}

void Messages::expectFiles(size_t count) {
  std::lock_guard lock(mutex_);
  pending_.assign(count, Pending{});
  head_ = 0;
}

void Messages::fileLine(size_t file, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (file == head_) {
    writeLineLocked(text);
    return;
  }
  std::string& lines = pending_[file].lines;
  lines.append(text).push_back('\n');
}

void Messages::fileDone(size_t file) {
  std::lock_guard lock(mutex_);
  pending_[file].done = true;
  while (head_ < pending_.size() && pending_[head_].done) {
    ++head_;
    // The new head's lines so far go out now; its next ones go straight on.
    if (head_ < pending_.size() && !pending_[head_].lines.empty()) {
      std::string lines = std::move(pending_[head_].lines);
      pending_[head_].lines = std::string();
      clearBarLocked();
      std::fwrite(lines.data(), 1, lines.size(), stream_);
    }
  }
}

void Messages::drawBar(std::string_view bar) {
  std::lock_guard lock(mutex_);
  if (!progress_) return;
  std::fputs("\r\033[K", stream_);
  std::fwrite(bar.data(), 1, bar.size(), stream_);
  barShown_ = true;
  std::fflush(stream_);
}

void Messages::clearBar() {
  std::lock_guard lock(mutex_);
  clearBarLocked();
}

void Messages::writeLineLocked(std::string_view text) {
  clearBarLocked();
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fputc('\n', stream_);
}

void Messages::clearBarLocked() {
  if (!barShown_) return;
  std::fputs("\r\033[K", stream_);
  barShown_ = false;
}

}  // namespace mcuclean::tree
