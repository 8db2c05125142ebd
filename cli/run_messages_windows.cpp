#include "run_messages_windows.h"

namespace mcuclean {

namespace {

// Taken before any RunMessages' own mutex, never after: the one that lives
// cannot go while a console stop writes out its lines.
std::mutex livingMutex;
RunMessages* living = nullptr;

}  // namespace

RunMessages::RunMessages(std::FILE* stream, size_t bufferBytes)
    : stream_(stream), bufferBytes_(bufferBytes) {
  buffer_.reserve(bufferBytes_);
  std::lock_guard lock(livingMutex);
  living = this;
}

RunMessages::~RunMessages() {
  std::lock_guard lock(livingMutex);
  flush();
  if (living == this) living = nullptr;
}

void RunMessages::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (buffer_.size() + text.size() + 1 > bufferBytes_) writeOutLocked();
  if (text.size() + 1 > bufferBytes_) {
    // Text and line end in one write: a stop between two would leave the
    // line without its end.
    std::string whole;
    whole.reserve(text.size() + 1);
    whole.append(text).push_back('\n');
    std::fwrite(whole.data(), 1, whole.size(), stream_);
    return;
  }
  buffer_.append(text).push_back('\n');
}

void RunMessages::flush() {
  std::lock_guard lock(mutex_);
  writeOutLocked();
}

void RunMessages::writeOutLocked() {
  if (buffer_.empty()) return;
  std::fwrite(buffer_.data(), 1, buffer_.size(), stream_);
  buffer_.clear();
}

void RunMessages::writeOutLiving() {
  std::lock_guard lock(livingMutex);
  if (!living) return;
  std::lock_guard own(living->mutex_);
  living->writeOutLocked();
  std::fflush(living->stream_);
}

}  // namespace mcuclean
