// Reading a file ahead of the scan, on a thread of its own, so that the time
// the system spends copying the file in overlaps the time spent on its lines.
// Internal to the core: the line reader uses it for large regular files.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

#include "strip/file_system.h"

namespace mcuclean {

// The input as a sequence of chunks, each filled by as many reads as it
// takes, in order, ending at the physical end, at the first Ctrl-Z or at the
// first failure.
// A ring of kChunks chunks bounds how far the thread reads ahead: it waits
// once every chunk is full and not yet released by the consumer.
//
// Each chunk has kHeadroom bytes of room in front of its data that belong to
// the consumer, so that the unfinished line of one chunk can be put right in
// front of the next one without moving the chunk.
class ReadAhead {
 public:
  static constexpr size_t kChunks = 4;
  static constexpr size_t kHeadroom = 64 * 1024;

  struct Chunk {
    // kHeadroom writable bytes lie in front of it, one behind its largest size
    char* data = nullptr;
    size_t size = 0;       // 0: the input has ended, no bytes follow
    bool last = false;     // the input ends behind these bytes (Ctrl-Z met)
    int error = 0;         // errno of the read that failed at this point
  };

  // Starts reading `fd` from its current position, in reads of `chunkSize`
  // bytes through `fs`. Throws std::bad_alloc, or std::system_error when no
  // thread can be had; nothing has been read then.
  ReadAhead(FileSystem& fs, int fd, size_t chunkSize);
  // Stops the thread and waits for it; `fd` is not closed.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk, once it has been read. Once one with size 0, `last` or an
  // error has been returned, the thread has stopped, and every later call
  // returns a chunk of size 0.
  // Rethrows, at its place in the input, an exception the read threw. The
  // chunk's memory stays the consumer's until it is released.
  Chunk next();
  // Gives back the oldest chunk taken and not yet released.
  void release();

 private:
  struct Slot {
    char* memory = nullptr;  // kHeadroom + chunk size + 1 bytes
    Chunk chunk;
    std::exception_ptr failure;
  };
  void run();
  bool readInto(Slot& slot);  // false once the input has ended

  FileSystem& fs_;
  const int fd_;
  const size_t chunkSize_;
  Slot slots_[kChunks];
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable freed_;
  // Counts since the start; the slot of count n is slots_[n % kChunks].
  size_t produced_ = 0;
  size_t taken_ = 0;
  size_t released_ = 0;
  bool stopping_ = false;
  bool finished_ = false;  // the thread has produced its last chunk
  // Only the thread's: an end met after some bytes of a chunk, handed on in
  // the chunk after them.
  bool endPending_ = false;
  int pendingError_ = 0;
  std::exception_ptr pendingFailure_;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace mcuclean
