#include "strip/write_behind.h"

#include <cstdlib>
#include <utility>

#include "strip/io_error.h"
#include "strip/write_all.h"

namespace mcuclean {

WriteBehind::WriteBehind(FileSystem& fs, int fd, std::string path)
    : fs_(fs), fd_(fd), path_(std::move(path)) {
  // Room for every block there can be, so that the thread never allocates.
  queue_.reserve(kBlocks);
  spare_.reserve(kBlocks);
  thread_ = std::thread([this] { run(); });
}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handed_.notify_one();
  thread_.join();
  for (const Block& block : spare_) std::free(block.data);
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, every block written
    // The block stays at the front of the queue while it is written, so that
    // it counts among the blocks the producer waits for.
    const Block block = queue_.front();
    const bool drop = failed_;
    lock.unlock();
    if (!drop) write(block);
    lock.lock();
    queue_.erase(queue_.begin());
    spare_.push_back(block);
    blockWritten_.notify_all();
  }
}

void WriteBehind::write(const Block& block) {
  int error = 0;
  std::exception_ptr failure;
  try {
    error = writeAll(fs_, fd_, block.data, block.size);
  } catch (...) {
    failure = std::current_exception();
  }
  if (error == 0 && !failure) return;
  std::lock_guard<std::mutex> lock(mutex_);
  failed_ = true;
  error_ = error;
  failure_ = failure;
}

void WriteBehind::throwIfFailed() {
  if (!failed_) return;
  if (failure_) std::rethrow_exception(failure_);
  throwHostError(error_, path_);
}

WriteBehind::Block WriteBehind::swap(Block full) {
  Block empty;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    blockWritten_.wait(lock, [&] { return failed_ || queue_.size() < kBlocks - 1; });
    throwIfFailed();
    queue_.push_back(full);
    if (!spare_.empty()) {
      empty = spare_.back();
      spare_.pop_back();
      empty.size = 0;
    }
  }
  handed_.notify_one();
  return empty;
}

void WriteBehind::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  blockWritten_.wait(lock, [&] { return queue_.empty(); });
  throwIfFailed();
}

}  // namespace mcuclean
