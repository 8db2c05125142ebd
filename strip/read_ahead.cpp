#include "strip/read_ahead.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "strip/input_end.h"

namespace mcuclean {

ReadAhead::ReadAhead(FileSystem& fs, int fd, size_t chunkSize)
    : fs_(fs), fd_(fd), chunkSize_(chunkSize) {
  for (Slot& slot : slots_) {
    // Uninitialised: each read overwrites what it fills, and the headroom is
    // written before it is read.
    slot.memory = static_cast<char*>(std::malloc(kHeadroom + chunkSize_ + 1));
    if (slot.memory == nullptr) {
      for (Slot& allocated : slots_) std::free(allocated.memory);
      throw std::bad_alloc();
    }
  }
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    for (Slot& slot : slots_) std::free(slot.memory);
    throw;
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_one();
  thread_.join();
  for (Slot& slot : slots_) std::free(slot.memory);
}

void ReadAhead::run() {
  for (bool more = true; more;) {
    Slot* slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      freed_.wait(lock, [&] { return stopping_ || produced_ - released_ < kChunks; });
      if (stopping_) return;
      slot = &slots_[produced_ % kChunks];
    }
    // The slot is this thread's alone until it is counted as produced.
    more = readInto(*slot);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++produced_;
    }
    filled_.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  filled_.notify_one();
}

bool ReadAhead::readInto(Slot& slot) {
  Chunk& chunk = slot.chunk;
  chunk = Chunk{slot.memory + kHeadroom, 0, false, 0};
  slot.failure = nullptr;
  if (endPending_) {
    chunk.error = pendingError_;
    slot.failure = pendingFailure_;
    return false;
  }
  // A short read fills the rest of the chunk with the next ones, so that a
  // slow file system does not cost a hand-over per read.
  while (chunk.size < chunkSize_) {
    ssize_t got = 0;
    int error = 0;
    std::exception_ptr failure;
    try {
      do {
        got = fs_.read(fd_, chunk.data + chunk.size, chunkSize_ - chunk.size);
      } while (got < 0 && errno == EINTR);
      if (got < 0) error = errno;
    } catch (...) {
      failure = std::current_exception();
    }
    if (got <= 0) {
      // The end, or the failure, comes after the bytes read before it.
      if (chunk.size > 0) {
        endPending_ = true;
        pendingError_ = error;
        pendingFailure_ = failure;
        return true;
      }
      chunk.error = error;
      slot.failure = failure;
      return false;
    }
    const size_t input = inputPartOf(chunk.data + chunk.size, static_cast<size_t>(got));
    chunk.size += input;
    if (input < static_cast<size_t>(got)) {
      chunk.last = true;
      return false;
    }
  }
  return true;
}

ReadAhead::Chunk ReadAhead::next() {
  Slot* slot;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.wait(lock, [&] { return taken_ < produced_ || finished_; });
    if (taken_ == produced_) return Chunk{};
    slot = &slots_[taken_ % kChunks];
    ++taken_;
  }
  if (slot->failure) std::rethrow_exception(slot->failure);
  return slot->chunk;
}

void ReadAhead::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
  }
  freed_.notify_one();
}

}  // namespace mcuclean
