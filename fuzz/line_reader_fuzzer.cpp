#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "strip/io_error.h"
#include "strip/line_reader.h"

namespace mcuclean::fuzz {
namespace {

// A file held in memory, handed out in reads of chosen sizes; a read may be
// interrupted (the reader retries) and, when asked, one fails with EIO.
class MemoryFileSystem : public FileSystem {
 public:
  void load(std::string_view bytes, Choices& choices) {
    bytes_ = bytes;
    choices_ = &choices;
    maxRead_ = 1 + choices.below(300);
    failingRead_ = choices.below(4) == 0 ? static_cast<int>(choices.below(8)) : -1;
    pos_ = 0;
    reads_ = 0;
    failed_ = false;
    closed_ = false;
  }

  int open(const char*, int, mode_t) override { return kFd; }
  int fstat(int fd, FileStatus* st) override {
    require(fd == kFd, "fstat on an unknown descriptor");
    *st = {};
    st->st_mode = S_IFREG | 0644;
    st->st_size = static_cast<off_t>(bytes_.size());
    return 0;
  }
  int lockWholeFile(int, short) override { return 0; }
  ssize_t read(int fd, void* buf, size_t count) override {
    require(fd == kFd && !closed_, "read on a descriptor that is not open");
    if (choices_->below(16) == 0) {
      errno = EINTR;
      return -1;
    }
    if (reads_++ == failingRead_) {
      failed_ = true;
      errno = EIO;
      return -1;
    }
    const size_t n = std::min({count, bytes_.size() - pos_, maxRead_});
    std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  int close(int fd) override {
    require(fd == kFd && !closed_, "close of a descriptor that is not open");
    closed_ = true;
    return 0;
  }

  bool failed() const { return failed_; }
  bool closed() const { return closed_; }

 private:
  static constexpr int kFd = 1000;
  std::string_view bytes_;
  Choices* choices_ = nullptr;
  size_t maxRead_ = 1;
  size_t pos_ = 0;
  int reads_ = 0;
  int failingRead_ = -1;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace
}  // namespace mcuclean::fuzz

// Reads the input batch by batch and checks every line against a plain split:
// up to the first Ctrl-Z, cut at LF, CRs dropped, a last piece only when it
// holds a byte. After a failed read, the lines delivered before it must still
// be right and the reader must hand out nothing more.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mcuclean;
  using namespace mcuclean::fuzz;
  Input input = splitInput(data, size);
  const std::string_view file = input.bytes;
  const std::string_view text = file.substr(0, file.find('\x1a'));
  const std::vector<RawLine> reference = rawLinesOf(text);

  // One reader of each kind for all inputs, as a program would reuse it: its
  // buffer is allocated once, which keeps the runs fast. The second reads
  // ahead on a thread of its own, in chunks small enough that lines cross them.
  static MemoryFileSystem fs;
  static LineReader direct(fs, static_cast<size_t>(-1));
  static LineReader ahead(fs, 0, 61);
  LineReader& reader = input.choices.below(2) == 0 ? direct : ahead;
  fs.load(file, input.choices);
  reader.open("input");
  require(reader.isOpen(), "open failed");
  size_t next = 0;
  bool failed = false;
  try {
    for (LineBatch batch = reader.readLines(); batch.hasLines; batch = reader.readLines()) {
      const std::string_view whole = batch.wholeLines;
      require(whole.find('\x1a') == std::string_view::npos, "a batch passes a Ctrl-Z", whole);
      require(whole.empty() || whole.back() == '\n', "whole lines end in the middle of one",
              whole);
      for (const RawLine& got : rawLinesOf(whole)) {
        require(next < reference.size(), "more lines than the input holds", whole);
        require(got.line == reference[next].line, "a whole line differs", whole);
        ++next;
      }
      require(next < reference.size(), "a last line beyond the input", batch.lastLine);
      require(batch.lastLine == reference[next].line, "the last line differs", batch.lastLine);
      ++next;
    }
  } catch (const EInOutError& error) {
    failed = true;
    require(fs.failed() && error.code() == 1117, "a failure that did not happen", text);
    require(!reader.readLines().hasLines, "reader goes on after a failed read", text);
  }
  if (!failed) {
    require(!fs.failed(), "a failed read was not reported", text);
    require(next == reference.size(), "lines are missing", text);
  }
  reader.close();
  require(fs.closed(), "close failed");
  return 0;
}
