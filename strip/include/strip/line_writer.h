// Writes a target file as lines, each ending in CR LF.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "strip/file_system.h"

namespace mcuclean {

class WriteBehind;

// Buffers output and passes it to the file in large blocks; a character device
// (a terminal, /dev/null) receives each line as soon as it is complete.
//
// A failed operation throws EInOutError with the code of the failure. Every
// write is checked: a short write is continued, and once a write has failed
// nothing more is written, so the file holds a gapless beginning of the output.
//
// Once `writeBehindFrom` bytes have gone to a regular file, the next full
// block and those behind it are written by a second thread while the next
// ones are made. A failed
// write is then thrown by a later call: the next one that passes a block on,
// close(), or throwEarlierFailure().
class LineWriter {
 public:
  static constexpr size_t kWriteBehindFrom = 0;

  explicit LineWriter(FileSystem& fs = hostFileSystem(), size_t writeBehindFrom = kWriteBehindFrom);
  // Passes the buffered bytes on (unless a write has failed) and closes the
  // file if still open, ignoring any failure: the one being reported, if any,
  // is the one that counts.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Creates the file, or opens it and empties it. Refuses with code 32, before
  // emptying anything, when the opened file is `source` (by any path, whatever
  // its kind) or is locked by another mcuclean process. A regular file or a
  // pipe is written in blocks, a character device at every line end; any other
  // kind is closed again with code 105. Only a regular file is emptied.
  void open(const std::string& path, std::optional<FileIdentity> source = std::nullopt);
  bool isOpen() const { return fd_ >= 0; }

  // Appends the bytes and CR LF. A long line is written from where it lies.
  void writeLine(std::string_view bytes);

  // For bulk producers: room for at least `count` bytes at the end of the
  // buffer. Write into it, then commit() how many bytes were produced, all of
  // them whole lines. The pointer is valid until the next call on the writer.
  // Throws std::bad_alloc when the room cannot be had.
  char* reserve(size_t count);
  void commit(size_t count);

  // Passes the buffered bytes to the file, then closes it. The first failure
  // throws; the file is closed in any case.
  void close();

  // Throws the failure of a write passed on before now, waiting for the
  // writes still running; returns when there is none. For a caller about to
  // report a failure of its own: the write's failure came first.
  void throwEarlierFailure();

 private:
  void flush();
  void passOnBehind(size_t count);
  void waitForWritesBehind();
  void writeOut(const char* data, size_t count);
  void writeLinesOneByOne(const char* data, size_t count);
  void resizeBuffer(size_t capacity);

  FileSystem& fs_;
  const size_t writeBehindFrom_;
  int fd_ = -1;
  std::string path_;
  bool characterDevice_ = false;
  bool regularFile_ = false;
  size_t passedOn_ = 0;  // bytes passed to the file so far
  std::unique_ptr<WriteBehind> behind_;
  bool broken_ = false;  // a write has failed; nothing more is written
  // Raw memory, so that room reserved for a long line costs only what is
  // written into it.
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

}  // namespace mcuclean
