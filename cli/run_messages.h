// The messages of a single-file run on standard error, on POSIX: its
// warnings can come by the million, so lines gather in a buffer and go out in
// large writes.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "host.h"

namespace mcuclean {

// Lines go out in the order they came, every one of them: when the buffer is
// full, at flush(), when the object goes, and when SIGINT or SIGTERM comes,
// after which the process ends by that signal as it would have without the
// buffer; a signal the process ignores stays ignored. Meant to live on the
// main thread before any other thread starts: while it lives, those two
// signals are blocked there (and so in every thread started meanwhile) and
// taken by a thread of its own. line() may be called from any thread.
class RunMessages final : public cli::RunLines {
 public:
  explicit RunMessages(std::FILE* stream, size_t bufferBytes = kBufferBytes);
  ~RunMessages();
  RunMessages(const RunMessages&) = delete;
  RunMessages& operator=(const RunMessages&) = delete;

  static constexpr size_t kBufferBytes = 64 * 1024;

  // Appends `text` and a line end.
  void line(std::string_view text) override;
  // Writes the lines gathered so far.
  void flush();

 private:
  void writeOutLocked();
  void takeStopSignals();

  std::FILE* stream_;
  const size_t bufferBytes_;
  std::mutex mutex_;
  std::string buffer_;
  sigset_t stops_{};
  sigset_t previousMask_{};
  int wakeUp_ = 0;  // one of stops_, sent to the taker to end it
  bool blocked_ = false;
  std::atomic<bool> closing_{false};
  std::thread taker_;
};

}  // namespace mcuclean
