#include "strip/line_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "strip/io_error.h"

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

LineReader::LineReader(FileSystem& fs) : fs_(fs) {}

LineReader::~LineReader() {
  if (fd_ >= 0) fs_.close(fd_);
  std::free(buffer_);
}

void LineReader::open(const std::string& path) {
  path_ = path;
  struct stat st {};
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
  // A small file gets a buffer of its size: a tree of many small files
  // then costs no large allocation per file.
  const size_t wanted = S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) < kInitialBuffer
                            ? std::max(static_cast<size_t>(st.st_size) + 1, kSmallestBuffer)
                            : kInitialBuffer;
  if (capacity_ < wanted) {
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
  begin_ = end_ = 0;
}

void LineReader::grow() { growTo(capacity_ < kInitialBuffer ? kInitialBuffer : 2 * capacity_); }

void LineReader::growTo(size_t capacity) {
  // realloc moves a large block by remapping its pages, not by copying them.
  char* grown = static_cast<char*>(std::realloc(buffer_, capacity));
  if (!grown) throw std::bad_alloc();
  buffer_ = grown;
  capacity_ = capacity;
}

bool LineReader::fill() {
  if (ended_) return false;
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
    // The broken line is kept back: after a failure nothing more is handed out.
    ended_ = true;
    begin_ = end_;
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

LineBatch LineReader::readLines() {
  if (ended_ && begin_ == end_) return {};  // also when never opened
  size_t searched = 0;                      // unread bytes already known to hold no LF
  size_t size = 0;                          // of the run of whole lines handed out
  for (;;) {
    const char* unread = buffer_ + begin_;
    const size_t count = end_ - begin_;
    if (const void* lf = memrchr(unread + searched, '\n', count - searched)) {
      size = static_cast<const char*>(lf) - unread + 1;
      break;
    }
    searched = count;
    if (!fill()) {
      size = end_ - begin_;  // the last piece, without LF
      break;
    }
  }
  LineBatch batch;
  if (size == 0) return batch;
  // The space behind the last line takes the place of its LF or of a CR it
  // dropped; a last piece without either needs a byte behind the input.
  if (begin_ + size == capacity_ && buffer_[capacity_ - 1] != '\n') growTo(capacity_ + 1);
  char* const run = buffer_ + begin_;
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
  const int fd = fd_;
  fd_ = -1;
  ended_ = true;
  begin_ = end_ = 0;
  if (fs_.close(fd) != 0) throwHostError(errno, path_);
}

}  // namespace mcuclean
