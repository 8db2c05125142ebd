#include "run_messages.h"

namespace mcuclean {

namespace {

// Taken before any RunMessages' own mutex, never after: the one that lives
// cannot go while a stop writes out its lines.
std::mutex livingMutex;
RunMessages* living = nullptr;

}  // namespace

RunMessages::RunMessages(std::FILE* stream, size_t bufferBytes) : output_(stream, bufferBytes) {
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
  output_.appendLine(text);
}

void RunMessages::flush() {
  std::lock_guard lock(mutex_);
  output_.writeOut();
}

void RunMessages::writeOutLiving() {
  std::lock_guard lock(livingMutex);
  if (!living) return;
  std::lock_guard own(living->mutex_);
  living->output_.writeOutAndFlush();
}

// The locks stay taken: the process ends before anyone could release them.
void RunMessages::endWithLivingWrittenOut() {
  livingMutex.lock();
  if (!living) return;
  living->mutex_.lock();
  living->output_.writeOutAndFlush();
}

}  // namespace mcuclean
