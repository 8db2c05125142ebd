#include "strip/line_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "strip/io_error.h"
#include "strip/read_ahead.h"

namespace mcuclean {

namespace {
constexpr size_t kInitialBuffer = 256 * 1024;
constexpr size_t kSmallestBuffer = 4 * 1024;
constexpr char kCtrlZ = 0x1a;

// Drops every CR of `line` in place; returns the cleaned line.
std::string_view withoutCrs(char* line, size_t size) {
  char* out = static_cast<char*>(std::memchr(line, '\r', size));
  if (!out) return {line, size};
  for (const char* in = out; in < line + size; ++in)
    if (*in != '\r') *out++ = *in;
  return {line, static_cast<size_t>(out - line)};
}
}  // namespace

LineReader::LineReader(FileSystem& fs, size_t readAheadFrom, size_t readAheadChunk)
    : fs_(fs),
      readAheadFrom_(readAheadFrom),
      readAheadChunk_(std::max<size_t>(readAheadChunk, 1)) {}

LineReader::~LineReader() {
  ahead_.reset();  // its thread reads from fd_
  if (fd_ >= 0) fs_.close(fd_);
  std::free(buffer_);
}

void LineReader::open(const std::string& path) {
  path_ = path;
  FileStatus st{};
  const int fd = openAndStat(fs_, path, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, st);
  // Linux opens a folder for reading and fails only at the first read; refuse
  // it here so that the target is never touched for an unreadable source.
  int refusal = S_ISDIR(st.st_mode) ? io_code::kAccessDenied : 0;
  if (!refusal && S_ISREG(st.st_mode) && fs_.lockWholeFile(fd, F_RDLCK) != 0) {
    // A file system without lock support still gets the writer's same-file
    // check; only a lock held elsewhere is a refusal.
    if (errno == EAGAIN || errno == EACCES) refusal = io_code::kSharingViolation;
  }
  if (refusal) {
    fs_.close(fd);
    throw EInOutError(refusal);
  }
  // Only a regular file is read ahead: a read from it never waits for a
  // writer, so the thread can always be stopped and waited for. A pipe or a
  // terminal is read when its lines are wanted.
  readAhead_ = S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) >= readAheadFrom_;
  // A small file gets a buffer of its size: a tree of many small files
  // then costs no large allocation per file. A file read ahead needs this
  // buffer only for a line longer than the room in front of a chunk.
  const size_t wanted = S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) < kInitialBuffer
                            ? std::max(static_cast<size_t>(st.st_size) + 1, kSmallestBuffer)
                            : kInitialBuffer;
  if (!readAhead_ && capacity_ < wanted) {
    try {
      growTo(wanted);
    } catch (const std::bad_alloc&) {
      fs_.close(fd);
      throw;
    }
  }
  fd_ = fd;
  identity_ = {st.st_dev, st.st_ino};
  ended_ = false;
  window_ = buffer_;
  begin_ = end_ = 0;
}

void LineReader::grow() { growTo(capacity_ < kInitialBuffer ? kInitialBuffer : 2 * capacity_); }

void LineReader::growTo(size_t capacity) {
  // realloc moves a large block by remapping its pages, not by copying them.
  char* grown = static_cast<char*>(std::realloc(buffer_, capacity));
  if (!grown) throw std::bad_alloc();
  if (!holdingChunk_) window_ = grown;
  buffer_ = grown;
  capacity_ = capacity;
}

bool LineReader::fill() {
  if (ended_) return false;
  if (readAhead_ && !ahead_) startReadAhead();
  return ahead_ ? fillFromReadAhead() : fillByReading();
}

void LineReader::startReadAhead() {
  try {
    ahead_ = std::make_unique<ReadAhead>(fs_, fd_, readAheadChunk_);
  } catch (const std::system_error&) {
    readAhead_ = false;  // no second thread to be had: this one reads
  } catch (const std::bad_alloc&) {
    readAhead_ = false;  // nor its chunks: this one reads, in less memory
  }
}

void LineReader::endInput() {
  // The broken line is kept back: after a failure nothing more is handed out.
  ended_ = true;
  begin_ = end_;
}

bool LineReader::fillByReading() {
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) grow();  // a line longer than the buffer
  ssize_t got;
  do {
    got = fs_.read(fd_, buffer_ + end_, capacity_ - end_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    endInput();
    throwHostError(errno, path_);
  }
  if (got == 0) {
    ended_ = true;
    return false;
  }
  // Nothing from the first Ctrl-Z on belongs to the input.
  const char* fresh = buffer_ + end_;
  if (const void* mark = std::memchr(fresh, kCtrlZ, got)) {
    got = static_cast<const char*>(mark) - fresh;
    ended_ = true;
  }
  end_ += got;
  return got > 0;
}

bool LineReader::fillFromReadAhead() {
  ReadAhead::Chunk chunk;
  try {
    chunk = ahead_->next();
  } catch (...) {
    endInput();
    throw;
  }
  if (chunk.error != 0) {
    endInput();
    throwHostError(chunk.error, path_);
  }
  if (chunk.last) ended_ = true;  // the read-ahead stopped at a Ctrl-Z
  if (chunk.size == 0) {
    ended_ = true;
    return false;
  }
  const size_t unread = end_ - begin_;
  if (unread <= ReadAhead::kHeadroom) {
    // The usual case: the unfinished line goes in front of the new bytes, and
    // the lines are handed out from where the thread read them.
    char* const start = chunk.data - unread;
    if (unread > 0) std::memcpy(start, window_ + begin_, unread);
    releaseChunk();
    holdingChunk_ = true;
    window_ = start;
    begin_ = 0;
    end_ = unread + chunk.size;
  } else {
    // A long line gathers in buffer_ until its LF arrives.
    putBehindUnread(chunk.data, chunk.size);
    ahead_->release();
  }
  return true;
}

void LineReader::putBehindUnread(const char* bytes, size_t count) {
  const size_t unread = end_ - begin_;
  if (capacity_ < unread + count) {
    // Grown as for the reads of this thread, so a long line costs few moves.
    if (!holdingChunk_ && begin_ > 0) {
      std::memmove(buffer_, buffer_ + begin_, unread);
      begin_ = 0;
      end_ = unread;
    }
    growTo(std::max({unread + count, 2 * capacity_, kInitialBuffer}));
  }
  if (holdingChunk_) {
    std::memcpy(buffer_, window_ + begin_, unread);
    releaseChunk();
  } else if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, unread);
  }
  std::memcpy(buffer_ + unread, bytes, count);
  window_ = buffer_;
  begin_ = 0;
  end_ = unread + count;
}

void LineReader::releaseChunk() {
  if (!holdingChunk_) return;
  holdingChunk_ = false;
  ahead_->release();
}

LineBatch LineReader::readLines() {
  if (ended_ && begin_ == end_) return {};  // also when never opened
  size_t searched = 0;                      // unread bytes already known to hold no LF
  size_t size = 0;                          // of the run of whole lines handed out
  for (;;) {
    const size_t count = end_ - begin_;
    if (count > searched) {
      const char* unread = window_ + begin_;
      if (const void* lf = memrchr(unread + searched, '\n', count - searched)) {
        size = static_cast<const char*>(lf) - unread + 1;
        break;
      }
      searched = count;
    }
    if (!fill()) {
      size = end_ - begin_;  // the last piece, without LF
      break;
    }
  }
  LineBatch batch;
  if (size == 0) return batch;
  // The space behind the last line takes the place of its LF or of a CR it
  // dropped; a last piece without either needs a byte behind the input. A
  // chunk of the read-ahead always has that byte.
  if (!holdingChunk_ && begin_ + size == capacity_ && buffer_[capacity_ - 1] != '\n')
    growTo(capacity_ + 1);
  char* const run = window_ + begin_;
  begin_ += size;
  const size_t textEnd = run[size - 1] == '\n' ? size - 1 : size;
  const void* lf = memrchr(run, '\n', textEnd);
  const size_t lastStart = lf ? static_cast<const char*>(lf) - run + 1 : 0;
  batch.hasLines = true;
  batch.wholeLines = {run, lastStart};
  batch.lastLine = withoutCrs(run + lastStart, textEnd - lastStart);
  run[lastStart + batch.lastLine.size()] = ' ';
  batch.extendedLastLine = {batch.lastLine.data(), batch.lastLine.size() + 1};
  return batch;
}

void LineReader::close() {
  if (fd_ < 0) return;
  ahead_.reset();
  holdingChunk_ = false;
  readAhead_ = false;
  const int fd = fd_;
  fd_ = -1;
  ended_ = true;
  window_ = buffer_;
  begin_ = end_ = 0;
  if (fs_.close(fd) != 0) throwHostError(errno, path_);
}

}  // namespace mcuclean
