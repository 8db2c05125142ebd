// Writing a file behind its producer, on a thread of its own, so that the time
// the system spends copying the output out overlaps the time spent making it.
// Internal to the core: the line writer uses it for large regular files.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "strip/file_system.h"

namespace mcuclean {

// Blocks of bytes written in the order they are handed over. The first failed
// write ends the writing: the blocks behind it are dropped, so the file holds
// a gapless beginning of the output, and the failure is thrown on the
// producer's thread by the next swap() or wait().
class WriteBehind {
 public:
  // The blocks that exist at once: the one being filled, one being written
  // and one waiting for it.
  static constexpr size_t kBlocks = 3;

  struct Block {
    char* data = nullptr;  // from malloc; owned by whoever holds the block
    size_t capacity = 0;
    size_t size = 0;  // bytes to write
  };

  // Starts the thread that writes to `fd` through `fs`; failures are reported
  // as failures on `path`. Throws std::system_error when no thread can be had.
  WriteBehind(FileSystem& fs, int fd, std::string path);
  // Waits until every block handed over is written or dropped, stops the
  // thread and frees the blocks it holds; `fd` is not closed.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands `full` over and returns an empty block to fill next: one already
  // written, or {nullptr, 0, 0} for the caller to allocate. Waits while
  // kBlocks - 1 blocks are being written or waiting. Throws the failure of an
  // earlier block, if any, keeping `full` (it will never be written).
  Block swap(Block full);
  // Waits until every block handed over is written or dropped; throws the
  // first failure, if any.
  void wait();

 private:
  void run();
  void write(const Block& block);
  void throwIfFailed();  // with mutex_ held

  FileSystem& fs_;
  const int fd_;
  const std::string path_;
  std::mutex mutex_;
  std::condition_variable handed_;
  std::condition_variable blockWritten_;
  std::vector<Block> queue_;  // oldest first; the front one is being written
  std::vector<Block> spare_;  // written, their memory ready again
  bool stopping_ = false;
  bool failed_ = false;
  int error_ = 0;               // errno of the failed write
  std::exception_ptr failure_;  // or what it threw
  std::thread thread_;          // last: it starts once everything above is ready
};

}  // namespace mcuclean
