#include "strip/line_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "strip/io_error.h"
#include "strip/write_behind.h"

namespace mcuclean {

namespace {
// Bytes gathered before they are passed to a disk file or pipe. Large blocks
// keep the system calls far below one per line.
constexpr size_t kBlock = 256 * 1024;
// Room for the output of one bulk piece of the reader's size; a small file
// needs less, and the buffer grows to what reserve() asks for.
constexpr size_t kLargestKeptBuffer = 4 * kBlock;
constexpr size_t kInitialBuffer = 16 * 1024;
}  // namespace

LineWriter::LineWriter(FileSystem& fs, size_t writeBehindFrom)
    : fs_(fs), writeBehindFrom_(writeBehindFrom) {}

LineWriter::~LineWriter() {
  if (fd_ >= 0) {
    try {
      flush();
    } catch (...) {
      // Already unwinding from the failure that counts, or closing a target
      // nobody reads back.
    }
    behind_.reset();  // writes what it was given, then its thread ends
    fs_.close(fd_);
  }
  std::free(buffer_);
}

void LineWriter::open(const std::string& path, std::optional<FileIdentity> source) {
  path_ = path;
  broken_ = false;
  used_ = 0;
  passedOn_ = 0;
  // No O_TRUNC: the file may turn out to be the source, which must be refused
  // before a single byte of it is lost.
  FileStatus st{};
  const int fd = openAndStat(fs_, path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666, st);
  const auto refuse = [&](int code) {
    fs_.close(fd);
    throw EInOutError(code);
  };
  // Any kind of file counts: a FIFO opened as its own target would wait for
  // itself forever.
  if (source && *source == FileIdentity{st.st_dev, st.st_ino}) refuse(io_code::kSharingViolation);
  if (S_ISREG(st.st_mode)) {
    if (fs_.lockWholeFile(fd, F_WRLCK) != 0 && (errno == EAGAIN || errno == EACCES))
      refuse(io_code::kSharingViolation);
    if (fs_.ftruncate(fd, 0) != 0) {
      const int err = errno;
      fs_.close(fd);
      throwHostError(err, path);
    }
  } else if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    refuse(io_code::kFileNotOpenForOutput);
  }
  if (capacity_ < kInitialBuffer) {
    try {
      resizeBuffer(kInitialBuffer);
    } catch (const std::bad_alloc&) {
      fs_.close(fd);
      throw;
    }
  }
  fd_ = fd;
  characterDevice_ = S_ISCHR(st.st_mode);
  // Only a regular file is written behind: a write to it never waits for a
  // reader, so the thread can always be waited for.
  regularFile_ = S_ISREG(st.st_mode);
}

void LineWriter::resizeBuffer(size_t capacity) {
  char* resized = static_cast<char*>(std::realloc(buffer_, capacity));
  if (!resized) throw std::bad_alloc();
  buffer_ = resized;
  capacity_ = capacity;
}

void LineWriter::writeLine(std::string_view bytes) {
  if (bytes.size() >= kBlock && !characterDevice_) {
    flush();
    writeOut(bytes.data(), bytes.size());
    writeOut("\r\n", 2);
    return;
  }
  char* at = reserve(bytes.size() + 2);
  std::memcpy(at, bytes.data(), bytes.size());
  at[bytes.size()] = '\r';
  at[bytes.size() + 1] = '\n';
  commit(bytes.size() + 2);
}

char* LineWriter::reserve(size_t count) {
  if (used_ + count <= capacity_) return buffer_ + used_;
  if (used_ + count <= kLargestKeptBuffer) {
    resizeBuffer(std::max(used_ + count, std::min(2 * capacity_, kLargestKeptBuffer)));
  } else {
    flush();
    if (count > capacity_) resizeBuffer(count);
  }
  return buffer_ + used_;
}

void LineWriter::commit(size_t count) {
  used_ += count;
  if (characterDevice_ || used_ >= kBlock) flush();
  // Room taken for one long line is given back once it has gone out.
  if (used_ == 0 && capacity_ > kLargestKeptBuffer) resizeBuffer(kLargestKeptBuffer);
}

void LineWriter::flush() {
  const size_t count = used_;
  used_ = 0;
  if (characterDevice_) {
    writeLinesOneByOne(buffer_, count);
    return;
  }
  // Only a full block starts the thread: a small file's only block goes out
  // at close() from here.
  if (!behind_ && regularFile_ && !broken_ && count >= kBlock && passedOn_ >= writeBehindFrom_) {
    try {
      behind_ = std::make_unique<WriteBehind>(fs_, fd_, path_);
    } catch (const std::system_error&) {
      regularFile_ = false;  // no second thread to be had: this one writes
    } catch (const std::bad_alloc&) {
      regularFile_ = false;
    }
  }
  passedOn_ += count;
  // A block larger than the buffer kept is the room of one long line: it is
  // written from here, so that no second one is held while it is written.
  if (behind_ && count <= kLargestKeptBuffer) {
    passOnBehind(count);
  } else {
    writeOut(buffer_, count);
  }
}

void LineWriter::passOnBehind(size_t count) {
  if (broken_ || count == 0) return;
  WriteBehind::Block empty;
  try {
    empty = behind_->swap({buffer_, capacity_, count});
  } catch (...) {
    broken_ = true;
    throw;
  }
  buffer_ = empty.data;
  capacity_ = empty.capacity;
}

void LineWriter::waitForWritesBehind() {
  if (!behind_ || broken_) return;
  try {
    behind_->wait();
  } catch (...) {
    broken_ = true;
    throw;
  }
}

void LineWriter::throwEarlierFailure() { waitForWritesBehind(); }

void LineWriter::writeLinesOneByOne(const char* data, size_t count) {
  const char* const end = data + count;
  while (data < end) {
    const void* lf = std::memchr(data, '\n', end - data);
    const char* next = lf ? static_cast<const char*>(lf) + 1 : end;
    writeOut(data, next - data);
    data = next;
  }
}

void LineWriter::writeOut(const char* data, size_t count) {
  waitForWritesBehind();  // the blocks before these bytes go first
  if (broken_ || fd_ < 0) return;
  while (count > 0) {
    const ssize_t done = fs_.write(fd_, data, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      broken_ = true;
      throwHostError(done < 0 ? errno : ENOSPC, path_);
    }
    data += done;
    count -= done;
  }
}

void LineWriter::close() {
  if (fd_ < 0) return;
  // On failure the destructor closes the file.
  flush();
  waitForWritesBehind();
  behind_.reset();
  const int fd = fd_;
  fd_ = -1;
  characterDevice_ = false;
  if (fs_.close(fd) != 0) throwHostError(errno, path_);
}

}  // namespace mcuclean
