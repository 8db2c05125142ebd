#include "strip/line_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "strip/io_error.h"
#include "strip/line_reader.h"

namespace mcuclean {

namespace {
// Bytes gathered before they are passed to a disk file or pipe. Large blocks
// keep the system calls far below one per line.
constexpr size_t kBlock = 256 * 1024;
constexpr size_t kInitialBuffer = 4 * kBlock;
}  // namespace

LineWriter::LineWriter(FileSystem& fs) : fs_(fs) {}

LineWriter::~LineWriter() {
  if (fd_ < 0) return;
  const int pending = pendingIoCode();
  close();
  recordIoCode(pending);
}

void LineWriter::open(const std::string& path, const LineReader* source) {
  path_ = path;
  broken_ = false;
  used_ = 0;
  // No O_TRUNC: the file may turn out to be the source, which must be refused
  // before a single byte of it is lost.
  struct stat st {};
  const int fd =
      openAndStat(fs_, path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666, st);
  if (fd < 0) {
    fail(errno);
    return;
  }
  const auto refuse = [&](int code) {
    recordIoCode(code);
    fs_.close(fd);
  };
  if (S_ISREG(st.st_mode)) {
    if (source && source->identifies(st.st_dev, st.st_ino))
      return refuse(io_code::kSharingViolation);
    if (fs_.lockWholeFile(fd, F_WRLCK) != 0 && (errno == EAGAIN || errno == EACCES))
      return refuse(io_code::kSharingViolation);
    if (fs_.ftruncate(fd, 0) != 0) {
      fail(errno);
      fs_.close(fd);
      return;
    }
  } else if (S_ISCHR(st.st_mode)) {
    characterDevice_ = true;
  } else if (!S_ISFIFO(st.st_mode)) {
    return refuse(io_code::kFileNotOpenForOutput);
  }
  fd_ = fd;
  if (buffer_.size() < kInitialBuffer) buffer_.resize(kInitialBuffer);
}

void LineWriter::fail(int err) { recordIoCode(hostErrorCode(err, path_)); }

void LineWriter::writeLine(std::string_view bytes) {
  char* at = reserve(bytes.size() + 2);
  std::memcpy(at, bytes.data(), bytes.size());
  at[bytes.size()] = '\r';
  at[bytes.size() + 1] = '\n';
  commit(bytes.size() + 2);
}

char* LineWriter::reserve(size_t count) {
  if (used_ + count > buffer_.size()) {
    flushAll();
    if (count > buffer_.size()) buffer_.resize(count);
  }
  return buffer_.data() + used_;
}

void LineWriter::commit(size_t count) {
  used_ += count;
  if (characterDevice_ || used_ >= kBlock) flushAll();
}

void LineWriter::flushAll() {
  writeOut(buffer_.data(), used_);
  used_ = 0;
}

void LineWriter::writeOut(const char* data, size_t count) {
  // After a failed write nothing more goes out, so the file holds a gapless
  // beginning of the output rather than pieces of it.
  if (broken_ || fd_ < 0) return;
  while (count > 0) {
    const ssize_t done = fs_.write(fd_, data, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      fail(done < 0 ? errno : ENOSPC);
      broken_ = true;
      return;
    }
    data += done;
    count -= done;
  }
}

void LineWriter::close() {
  if (fd_ < 0) return;
  const bool wasBroken = broken_;
  flushAll();
  const bool flushFailed = broken_ && !wasBroken;
  if (fs_.close(fd_) != 0 && !flushFailed) fail(errno);
  fd_ = -1;
  characterDevice_ = false;
}

}  // namespace mcuclean
