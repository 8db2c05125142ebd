// A progress bar on the message stream, redrawn a few times a second from a
// thread of its own until destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "messages.h"

namespace mcuclean::tree {

class ProgressBar {
 public:
  ProgressBar(Messages& messages, size_t totalFiles, uint64_t totalBytes);
  ~ProgressBar();  // stops the thread and clears the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void fileDone(uint64_t bytes);

 private:
  void loop();
  std::string barText(double elapsed) const;

  Messages& messages_;
  const size_t totalFiles_;
  const uint64_t totalBytes_;
  std::atomic<size_t> files_{0};
  std::atomic<uint64_t> bytes_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace mcuclean::tree
