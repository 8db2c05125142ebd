#include "strip/line_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "strip/io_error.h"

namespace mcuclean {

namespace {
constexpr size_t kInitialBuffer = 256 * 1024;
constexpr char kCtrlZ = 0x1a;

void appendWithoutCr(std::string& line, const char* from, const char* to) {
  while (from < to) {
    const char* cr = static_cast<const char*>(std::memchr(from, '\r', to - from));
    const char* stop = cr ? cr : to;
    line.append(from, stop);
    from = cr ? cr + 1 : to;
  }
}
}  // namespace

LineReader::LineReader(FileSystem& fs) : fs_(fs) { ended_ = true; }

LineReader::~LineReader() {
  if (fd_ < 0) return;
  const int pending = pendingIoCode();
  close();
  recordIoCode(pending);
}

void LineReader::open(const std::string& path) {
  path_ = path;
  struct stat st {};
  const int fd = openAndStat(fs_, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, st);
  if (fd < 0) {
    fail(errno);
    return;
  }
  // Linux opens a folder for reading and fails only at the first read; refuse
  // it here so that the target is never touched for an unreadable source.
  if (S_ISDIR(st.st_mode)) {
    recordIoCode(io_code::kAccessDenied);
    fs_.close(fd);
    return;
  }
  if (S_ISREG(st.st_mode) && fs_.lockWholeFile(fd, F_RDLCK) != 0) {
    const int err = errno;
    // A file system without lock support still gets the writer's same-file
    // check; only a lock held elsewhere is a refusal.
    if (err == EAGAIN || err == EACCES) {
      recordIoCode(io_code::kSharingViolation);
      fs_.close(fd);
      return;
    }
  }
  fd_ = fd;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  ended_ = false;
  begin_ = end_ = 0;
  if (buffer_.size() < kInitialBuffer) buffer_.resize(kInitialBuffer);
}

bool LineReader::identifies(dev_t dev, ino_t ino) const {
  return fd_ >= 0 && dev_ == dev && ino_ == ino;
}

void LineReader::fail(int err) {
  recordIoCode(hostErrorCode(err, path_));
  ended_ = true;
}

bool LineReader::fill() {
  if (ended_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a line longer than the buffer
  ssize_t got;
  do {
    got = fs_.read(fd_, buffer_.data() + end_, buffer_.size() - end_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    fail(errno);
    return false;
  }
  if (got == 0) {
    ended_ = true;
    return false;
  }
  // Nothing from the first Ctrl-Z on belongs to the input.
  const char* fresh = buffer_.data() + end_;
  if (const void* mark = std::memchr(fresh, kCtrlZ, got)) {
    got = static_cast<const char*>(mark) - fresh;
    ended_ = true;
  }
  end_ += got;
  return got > 0;
}

bool LineReader::atEnd() {
  while (begin_ == end_ && !ended_) fill();
  return begin_ == end_;
}

void LineReader::readLine(std::string& line) {
  line.clear();
  for (;;) {
    const char* from = buffer_.data() + begin_;
    const char* to = buffer_.data() + end_;
    if (const void* lf = std::memchr(from, '\n', to - from)) {
      appendWithoutCr(line, from, static_cast<const char*>(lf));
      begin_ = static_cast<const char*>(lf) - buffer_.data() + 1;
      return;
    }
    appendWithoutCr(line, from, to);
    begin_ = end_;
    if (!fill()) return;
  }
}

std::string_view LineReader::readLines() {
  size_t searched = 0;  // unread bytes already known to hold no LF
  for (;;) {
    const char* unread = buffer_.data() + begin_;
    const size_t count = end_ - begin_;
    if (const void* lf = memrchr(unread + searched, '\n', count - searched)) {
      const size_t size = static_cast<const char*>(lf) - unread + 1;
      begin_ += size;
      return {unread, size};
    }
    searched = count;
    if (!fill()) break;
  }
  const std::string_view rest(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  return rest;
}

void LineReader::close() {
  if (fd_ < 0) return;
  if (fs_.close(fd_) != 0) recordIoCode(hostErrorCode(errno, path_));
  fd_ = -1;
  ended_ = true;
  begin_ = end_ = 0;
}

}  // namespace mcuclean
