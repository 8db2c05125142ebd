// The tree form's message stream: whole lines, one writer at a time, a
// progress bar kept below them, and each file's lines in the walk's order
// whatever order the files are finished in. A file may warn a million times:
// lines gather in a buffer and go out in large writes, every one of them, in
// order, by the time the object goes (a stop signal only ends the run early,
// so they are written then too).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gathered_output.h"
#include "strip/file_system.h"

namespace mcuclean::tree {

class Messages {
 public:
  // Lines that wait for an earlier file are held in memory up to about
  // `heldBytes` in all; beyond that they wait in an unnamed temporary file
  // that `fs` makes.
  Messages(std::FILE* stream, bool progress, size_t heldBytes = kHeldBytes,
           FileSystem& fs = hostFileSystem())
      : out_(stream, kOutBytes), progress_(progress), fs_(fs), heldLimit_(heldBytes) {}
  ~Messages();
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  static constexpr size_t kHeldBytes = size_t{4} << 20;

  // A line not tied to one file (the walk's, the folders', the run's own),
  // written at once behind every line before it.
  void line(std::string_view text);

  // Files are numbered 0..count-1 in the walk's order. The lines of the
  // lowest unfinished file are written when it is done (or the buffer is
  // full); a later file's wait until every file before it is finished.
  void expectFiles(size_t count);
  void fileLine(size_t file, std::string_view text);
  void fileDone(size_t file);

  void drawBar(std::string_view bar);
  void clearBar();

 private:
  // A run of a file's waiting lines in the temporary file.
  struct Stretch {
    off_t offset;
    size_t size;
  };
  struct Pending {
    std::vector<Stretch> spilled;  // the file's first waiting lines, in order
    std::string lines;             // the ones after them
    bool done = false;
  };

  void writeLineLocked(std::string_view text);
  void clearBarLocked();
  void spillLocked();
  void sendWaitingLocked(Pending& pending);

  static constexpr size_t kOutBytes = 64 * 1024;

  cli::GatheredOutput out_;
  bool progress_;
  FileSystem& fs_;
  bool barShown_ = false;
  std::mutex mutex_;
  std::vector<Pending> pending_;
  size_t head_ = 0;  // the lowest unfinished file
  const size_t heldLimit_;
  size_t held_ = 0;              // bytes waiting in memory
  std::vector<size_t> holders_;  // the files that may hold lines in memory
  int spill_ = -1;               // the temporary file, once one was needed
  off_t spillEnd_ = 0;
};

}  // namespace mcuclean::tree
