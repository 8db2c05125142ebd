// The messages of a single-file run on standard error, on Windows, where
// that is a file or a pipe: its warnings can come by the million, so lines
// gather in a buffer and go out in large writes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "host.h"

namespace mcuclean {

// Lines go out in the order they came, every one of them whole: when the
// buffer is full, at flush(), when the object goes, and at writeOutLiving(),
// which a console's Ctrl-C, Ctrl-Break or close calls before it ends the
// process (host_windows.cpp). One lives at a time. line() and flush() may be
// called from any thread.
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

  // Writes out and flushes the lines of the one that lives, if any; from any
  // thread, also while it is being destroyed.
  static void writeOutLiving();

 private:
  void writeOutLocked();

  std::FILE* stream_;
  const size_t bufferBytes_;
  std::mutex mutex_;
  std::string buffer_;
};

}  // namespace mcuclean
