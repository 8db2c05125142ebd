#include "messages.h"

#include <cerrno>
#include <string>

namespace mcuclean::tree {

namespace {

bool writeAllAt(FileSystem& fs, int fd, const char* bytes, size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t wrote = fs.pwrite(fd, bytes, size, offset);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= wrote;
    offset += wrote;
  }
  return true;
}

}  // namespace

Messages::~Messages() {
  out_.writeOut();
  if (spill_ >= 0) fs_.close(spill_);
}

// A line of the run's own comes rarely and may say why it stops: it goes out
// at once, behind every line before it.
void Messages::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  writeLineLocked(text);
  out_.writeOut();
}

void Messages::expectFiles(size_t count) {
  std::lock_guard lock(mutex_);
  pending_.assign(count, Pending{});
  head_ = 0;
  held_ = 0;
  holders_.clear();
}

void Messages::fileLine(size_t file, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (file == head_) {
    writeLineLocked(text);
    return;
  }
  std::string& lines = pending_[file].lines;
  if (lines.empty()) holders_.push_back(file);
  lines.append(text).push_back('\n');
  held_ += text.size() + 1;
  if (held_ > heldLimit_) spillLocked();
}

// Every file's lines in memory move behind its earlier ones in the temporary
// file. Where no temporary file can be had or written, they stay in memory:
// a message is never dropped.
void Messages::spillLocked() {
  if (spill_ < 0) spill_ = fs_.openUnnamedTemporary();
  if (spill_ < 0) return;
  std::vector<size_t> kept;
  for (const size_t file : holders_) {
    Pending& pending = pending_[file];
    if (pending.lines.empty()) continue;
    if (!writeAllAt(fs_, spill_, pending.lines.data(), pending.lines.size(), spillEnd_)) {
      kept.push_back(file);
      continue;
    }
    pending.spilled.push_back({spillEnd_, pending.lines.size()});
    spillEnd_ += static_cast<off_t>(pending.lines.size());
    held_ -= pending.lines.size();
    pending.lines = std::string();
  }
  holders_ = std::move(kept);
}

void Messages::fileDone(size_t file) {
  std::lock_guard lock(mutex_);
  pending_[file].done = true;
  const size_t head = head_;
  while (head_ < pending_.size() && pending_[head_].done) {
    ++head_;
    // The new head's lines so far go out now; its next ones go straight on.
    if (head_ < pending_.size()) sendWaitingLocked(pending_[head_]);
  }
  // A file's lines are shown once it is done, in one write however many.
  if (head_ != head) out_.writeOut();
}

void Messages::sendWaitingLocked(Pending& pending) {
  if (pending.spilled.empty() && pending.lines.empty()) return;
  clearBarLocked();
  char buffer[64 * 1024];
  for (const Stretch& stretch : pending.spilled) {
    for (size_t done = 0; done < stretch.size;) {
      const size_t want = std::min(sizeof buffer, stretch.size - done);
      const ssize_t got =
          fs_.pread(spill_, buffer, want, stretch.offset + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        out_.append(
            "mcuclean-cli: messages could not be read back from a "
            "temporary file; some are missing here\n");
        break;
      }
      out_.append(std::string_view(buffer, got));
      done += got;
    }
  }
  pending.spilled = std::vector<Stretch>();
  held_ -= pending.lines.size();
  out_.append(pending.lines);
  pending.lines = std::string();
}

void Messages::drawBar(std::string_view bar) {
  std::lock_guard lock(mutex_);
  if (!progress_) return;
  // The lines so far are shown with it, above it.
  out_.append("\r\033[K");
  out_.append(bar);
  barShown_ = true;
  out_.writeOutAndFlush();
}

void Messages::clearBar() {
  std::lock_guard lock(mutex_);
  clearBarLocked();
  out_.writeOut();
}

void Messages::writeLineLocked(std::string_view text) {
  clearBarLocked();
  out_.appendLine(text);
}

void Messages::clearBarLocked() {
  if (!barShown_) return;
  out_.append("\r\033[K");
  barShown_ = false;
}

}  // namespace mcuclean::tree
