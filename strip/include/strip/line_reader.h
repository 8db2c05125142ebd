// Reads a source file as lines of bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "strip/file_system.h"

namespace mcuclean {

class ReadAhead;

// Lines as they lie in the reader's buffer: a run of whole lines, the last of
// them apart and cleaned, so that a caller can hand most lines to a bulk path
// and the last one to a per-line path.
struct LineBatch {
  // The lines before the last, each ending in LF, with their CRs still in them.
  std::string_view wholeLines;
  // The same bytes, which the reader is done with: a caller may change them
  // until the next call (an LF into the space of an extended line).
  char* wholeLinesInPlace = nullptr;
  // The batch's last line, without CRs and without its LF.
  std::string_view lastLine;
  // The same line followed by one space, in the same buffer: the extended
  // line LineFilter::filterLine takes, without a copy of a long line.
  std::string_view extendedLastLine;
  // False only when the input has ended: no line is left.
  bool hasLines = false;
};

// Cuts a file into lines: the input is the file's bytes up to its physical end
// or its first Ctrl-Z (0x1A), whichever comes first; it is divided at every LF;
// every CR is dropped; the piece behind the last LF is a line only when it holds
// at least one byte. NUL and every other byte stay in the line.
//
// A regular file of at least `readAheadFrom` bytes is read ahead on a second
// thread, in chunks of `readAheadChunk` bytes, while the lines already read
// are worked on; the lines, the failures and their places in the input are
// the same either way.
//
// A failed operation throws EInOutError with the code of the failure.
class LineReader {
 public:
  static constexpr size_t kReadAheadFrom = 1024 * 1024;
  static constexpr size_t kReadAheadChunk = 256 * 1024;

  explicit LineReader(FileSystem& fs = hostFileSystem(), size_t readAheadFrom = kReadAheadFrom,
                      size_t readAheadChunk = kReadAheadChunk);
  ~LineReader();  // closes the file if still open, ignoring a failure
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens an existing file for reading and takes a shared lock on it, so that
  // a writer in this or another mcuclean process cannot open it meanwhile.
  // A folder is refused with code 5; a conflicting lock gives code 32.
  void open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  FileIdentity identity() const { return identity_; }

  // The next lines: every whole line the buffer holds, returned as soon as
  // there is one, so that a line that has arrived through a pipe is handed on
  // without waiting for more. The views stay valid until the next call. A
  // line longer than the buffer grows it to the line's size. Throws
  // std::bad_alloc when that memory cannot be had.
  LineBatch readLines();

  // Closes the file; a failing close throws, and the file is closed anyway.
  void close();

 private:
  bool fill();  // reads more bytes behind the unread ones; false at the input's end
  bool fillByReading();
  bool fillFromReadAhead();
  void startReadAhead();
  void putBehindUnread(const char* bytes, size_t count);
  void releaseChunk();
  void endInput();
  void grow();
  void growTo(size_t capacity);

  FileSystem& fs_;
  const size_t readAheadFrom_;
  const size_t readAheadChunk_;
  int fd_ = -1;
  std::string path_;
  FileIdentity identity_;
  bool ended_ = true;  // physical end or Ctrl-Z has been met
  // Raw, uninitialised memory: a long line makes it grow without the cost of
  // filling what the next read overwrites anyway.
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  // The bytes begin_ and end_ count from: buffer_, or the data of the chunk
  // held from the read-ahead, in front of which the unread bytes were put.
  char* window_ = nullptr;
  size_t begin_ = 0;        // first unread byte
  size_t end_ = 0;          // end of the valid bytes
  bool readAhead_ = false;  // this file is read ahead once reading starts
  std::unique_ptr<ReadAhead> ahead_;
  bool holdingChunk_ = false;  // window_ lies in a chunk not yet released
};

}  // namespace mcuclean
