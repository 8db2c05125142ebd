// Writes a target file as lines, each ending in CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "strip/file_system.h"

namespace mcuclean {

class LineReader;

// Buffers output and passes it to the file in large blocks. A character device
// (a terminal, /dev/null) also receives the buffered bytes at every line end.
//
// No operation throws. A failure records its code as the pending I/O code (see
// io_error.h); the caller runs ioCheck() after each step. Every write is
// checked: a short write is continued, and a write that cannot complete
// records its code, so a failure is never silent.
class LineWriter {
 public:
  explicit LineWriter(FileSystem& fs = hostFileSystem());
  ~LineWriter();  // flushes and closes if still open, discarding any failure
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Creates the file, or opens it and empties it. Refuses with code 32, before
  // emptying anything, when the file is `source`'s open file (by any path) or
  // is locked by another mcuclean process. A regular file or a pipe is written
  // in blocks, a character device at every line end as well; any other kind is
  // closed again with code 105. Only a regular file is emptied.
  void open(const std::string& path, const LineReader* source = nullptr);
  bool isOpen() const { return fd_ >= 0; }
  bool flushesEveryLine() const { return characterDevice_; }

  // Appends the bytes and CR LF.
  void writeLine(std::string_view bytes);

  // For bulk producers: room for at least `count` bytes at the end of the
  // buffer. Write into it, then commit() how many bytes were produced. The
  // pointer is valid until the next call on the writer.
  char* reserve(size_t count);
  void commit(size_t count);

  // Passes the buffered bytes to the file, then closes it; either failure
  // records its code. The file is closed in both cases.
  void close();

 private:
  void flushAll();
  void writeOut(const char* data, size_t count);
  void fail(int err);

  FileSystem& fs_;
  int fd_ = -1;
  std::string path_;
  bool characterDevice_ = false;
  bool broken_ = false;  // a write has failed; nothing more is written
  std::vector<char> buffer_;
  size_t used_ = 0;
};

}  // namespace mcuclean
