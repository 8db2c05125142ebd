// A progress bar on the message stream, redrawn a few times a second from a
// thread of its own from the walk's end until destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "messages.h"
#include "run_observer.h"

namespace mcuclean::tree {

class ProgressBar final : public RunObserver {
 public:
  explicit ProgressBar(Messages& messages) : messages_(messages) {}
  ~ProgressBar() override;  // stops the thread and clears the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void filesListed(size_t files, uint64_t bytes) override;  // starts the thread
  void fileDone(const FileOutcome& outcome) override;

 private:
  void loop();
  std::string barText(double elapsed) const;

  Messages& messages_;
  size_t totalFiles_ = 0;
  uint64_t totalBytes_ = 0;
  std::atomic<size_t> files_{0};
  std::atomic<uint64_t> bytes_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace mcuclean::tree
