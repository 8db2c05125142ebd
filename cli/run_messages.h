// The messages of a single-file run on standard error: its warnings can come
// by the million, so lines gather in a buffer and go out in large writes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "gathered_output.h"
#include "host.h"

namespace mcuclean {

// Lines go out in the order they came, every one of them whole: when the
// buffer is full, at flush(), when the object goes, and at writeOutLiving()
// or endWithLivingWrittenOut(), which the host's stop handling calls before a
// stop ends the process (stop_signal_taker_posix.cpp for SIGINT and SIGTERM,
// host_windows.cpp for a console's Ctrl-C, Ctrl-Break and close). One lives
// at a time. line() and flush() may be called from any thread.
class RunMessages final : public cli::RunLines {
 public:
  // A `bufferBytes` of 0 sends each line at once, for a host that cannot
  // write out the waiting lines before a stop ends the process.
  explicit RunMessages(std::FILE* stream, size_t bufferBytes = kBufferBytes);
  ~RunMessages();
  RunMessages(const RunMessages&) = delete;
  RunMessages& operator=(const RunMessages&) = delete;

  static constexpr size_t kBufferBytes = 64 * 1024;

  // Appends `text` and a line end.
  void line(std::string_view text) override;
  // Writes the lines gathered so far.
  void flush();

  // Writes out and flushes the lines of the one that lives, if any; from any
  // thread, also while it is being destroyed.
  static void writeOutLiving();
  // The same, for a stop that ends the process right after: from then on no
  // thread writes another line (a call to line(), flush() or the destructor
  // waits for the end), so that the end cannot cut one in the middle of its
  // write.
  static void endWithLivingWrittenOut();

 private:
  std::mutex mutex_;
  cli::GatheredOutput output_;
};

}  // namespace mcuclean
