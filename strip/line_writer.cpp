#include "line_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "io_error.h"
#include "line_reader.h"

namespace mcuclean {

namespace {
// Bytes gathered before they are passed on. Large blocks keep the system calls
// far below one per line.
constexpr size_t kBlock = 256 * 1024;
constexpr size_t kInitialBuffer = 4 * kBlock;
}  // namespace

// One block at a time: the producer hands a block over only once the block
// before it has been written, so at most two buffers exist.
class LineWriter::Background {
 public:
  explicit Background(LineWriter& writer) : writer_(writer), thread_([this] { run(); }) {}
  ~Background() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Waits until the last block handed over is written; returns the errno of
  // the first failed write so far, or 0.
  int waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    return error_;
  }

  // Takes `block` to write, giving back the buffer of the block before.
  void handOver(std::vector<char>& block, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(block, writing_);
    count_ = count;
    busy_ = true;
    wake_.notify_all();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      const int error = error_ == 0 ? writer_.writeOut(writing_.data(), count_) : 0;
      lock.lock();
      if (error_ == 0) error_ = error;
      busy_ = false;
      wake_.notify_all();
    }
  }

  LineWriter& writer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<char> writing_;  // owned by the thread while busy_
  size_t count_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  int error_ = 0;
  std::thread thread_;  // last, so that it starts once the rest is set up
};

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
  int fd;
  // No O_TRUNC: the file may turn out to be the source, which must be refused
  // before a single byte of it is lost.
  do {
    fd = fs_.open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    fail(errno);
    return;
  }
  struct stat st {};
  if (fs_.fstat(fd, &st) != 0) {
    fail(errno);
    fs_.close(fd);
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
  if (!characterDevice_) background_ = std::make_unique<Background>(*this);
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
    if (count > buffer_.size()) buffer_.resize(std::max(count, kInitialBuffer));
  }
  return buffer_.data() + used_;
}

void LineWriter::commit(size_t count) {
  used_ += count;
  if (characterDevice_ || used_ >= kBlock) flushAll();
}

void LineWriter::collectBackgroundFailure() {
  if (!background_) return;
  const int error = background_->waitIdle();
  if (error != 0 && !broken_) {
    fail(error);
    broken_ = true;
  }
}

void LineWriter::flushAll() {
  if (fd_ < 0 || used_ == 0) {
    used_ = 0;
    return;
  }
  if (background_) {
    collectBackgroundFailure();
    if (!broken_) background_->handOver(buffer_, used_);
  } else if (!broken_) {
    if (const int error = writeOut(buffer_.data(), used_)) {
      fail(error);
      broken_ = true;
    }
  }
  used_ = 0;
}

int LineWriter::writeOut(const char* data, size_t count) {
  while (count > 0) {
    const ssize_t done = fs_.write(fd_, data, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return done < 0 ? errno : ENOSPC;
    data += done;
    count -= done;
  }
  return 0;
}

void LineWriter::close() {
  if (fd_ < 0) return;
  const bool wasBroken = broken_;
  flushAll();
  collectBackgroundFailure();
  background_.reset();
  const bool flushFailed = broken_ && !wasBroken;
  if (fs_.close(fd_) != 0 && !flushFailed) fail(errno);
  fd_ = -1;
  characterDevice_ = false;
}

}  // namespace mcuclean
