#include "file_copy.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace mcuclean::tree {

namespace {

bool kernelCopyUnsupported(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

class RangeCopier {
 public:
  RangeCopier(FileSystem& fs, int in, int out) : fs_(fs), in_(in), out_(out) {}

  // Copies [from, to); a source that ends sooner ends the copy.
  std::optional<FileFailure> copy(off_t from, off_t to) {
    off_t inAt = from;
    off_t outAt = from;
    while (inAt < to) {
      if (kernelCopy_) {
        const ssize_t n =
            fs_.copyFileRange(in_, &inAt, out_, &outAt, static_cast<size_t>(to - inAt));
        if (n > 0) continue;
        if (n == 0) return std::nullopt;
        if (errno == EINTR) continue;
        if (!kernelCopyUnsupported(errno)) return failureAt(errno);
        kernelCopy_ = false;
      }
      const ssize_t got = readAt(inAt, static_cast<size_t>(to - inAt));
      if (got == 0) return std::nullopt;
      if (got < 0) return failureAt(errno);
      if (!writeAllAt(outAt, static_cast<size_t>(got))) return failureAt(errno);
      inAt += got;
      outAt += got;
    }
    return std::nullopt;
  }

 private:
  ssize_t readAt(off_t at, size_t most) {
    buffer_.resize(size_t{1} << 17);
    if (fs_.lseek(in_, at, SEEK_SET) < 0) return -1;
    ssize_t got;
    do {
      got = fs_.read(in_, buffer_.data(), std::min(most, buffer_.size()));
    } while (got < 0 && errno == EINTR);
    return got;
  }

  bool writeAllAt(off_t at, size_t count) {
    if (fs_.lseek(out_, at, SEEK_SET) < 0) return false;
    for (size_t done = 0; done < count;) {
      const ssize_t put = fs_.write(out_, buffer_.data() + done, count - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(put);
    }
    return true;
  }

  FileSystem& fs_;
  int in_;
  int out_;
  bool kernelCopy_ = true;
  std::vector<char> buffer_;
};

}  // namespace

std::optional<FileFailure> copyKeepingHoles(FileSystem& fs, int in, int out, off_t size) {
  RangeCopier copier(fs, in, out);
  for (off_t at = 0; at < size;) {
    off_t data = fs.lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole up to the end
    // A file system that cannot tell holes gets the whole rest as data.
    if (data < 0) data = at;
    off_t hole = fs.lseek(in, data, SEEK_HOLE);
    if (hole <= data || hole > size) hole = size;
    if (std::optional<FileFailure> failure = copier.copy(data, hole)) return failure;
    at = hole;
  }
  // A hole at the end has no data range to extend the file to its length.
  if (fs.ftruncate(out, size) != 0) return failureAt(errno);
  return std::nullopt;
}

}  // namespace mcuclean::tree
