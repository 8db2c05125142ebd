// Reads a source file as lines of bytes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "strip/file_system.h"

namespace mcuclean {

// Cuts a file into lines: the input is the file's bytes up to its physical end
// or its first Ctrl-Z (0x1A), whichever comes first; it is divided at every LF;
// every CR is dropped; the piece behind the last LF is a line only when it holds
// at least one byte. NUL and every other byte stay in the line.
//
// No operation throws. A failure records its code as the pending I/O code (see
// io_error.h) and the reader then behaves as if its input had ended; the caller
// runs ioCheck() after each step.
class LineReader {
 public:
  explicit LineReader(FileSystem& fs = hostFileSystem());
  ~LineReader();  // closes the file if still open, discarding any failure
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens an existing file for reading and takes a shared lock on it, so that
  // a writer in this or another mcuclean process cannot open it meanwhile.
  // A directory is refused with code 5; a conflicting lock gives code 32.
  void open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }

  // True when no byte of the input is left. May read from the file.
  bool atEnd();

  // Replaces `line` with the next line, without CRs, and moves past its LF.
  void readLine(std::string& line);

  // The next run of raw input bytes holding whole lines: either ending just
  // after an LF, or the input's last piece when it has no LF. CRs are still in
  // it. Empty only at the end of the input. The view stays valid until the next
  // call on the reader. Returns as soon as it holds a whole line, so a line that
  // has arrived through a pipe is handed on without waiting for more.
  std::string_view readLines();

  // Closes the file; a failing close records its code.
  void close();

  // Whether the open file is the one with this device and inode: the
  // writer's same-file check.
  bool identifies(dev_t dev, ino_t ino) const;

 private:
  bool fill();  // reads more bytes behind the unread ones; false at the input's end
  void fail(int err);

  FileSystem& fs_;
  int fd_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool ended_ = false;  // physical end, Ctrl-Z or a failure has been met
  std::vector<char> buffer_;
  size_t begin_ = 0;  // first unread byte
  size_t end_ = 0;    // end of the valid bytes
};

}  // namespace mcuclean
