// A second thread that runs one task beside the caller's own work, so that
// two readings of the same lines take two processors. Internal to the core:
// the --warn reports use it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace mcuclean {

// Below this many bytes of lines, handing a task to another thread costs
// about what it saves.
inline constexpr size_t kWorthASideThread = 64 * 1024;

// Runs a fixed task, each time together with some work of the caller's:
// on a thread of its own where that is allowed and asked for (the thread
// starts with the first such run), else on the caller's thread before the
// caller's work.
class SideThread {
 public:
  // With `allowed` false no thread is ever started.
  SideThread(bool allowed, std::function<void()> task);
  // Stops the thread, if one was started.
  ~SideThread();
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Whether run(beside, ...) runs the task on a thread of its own: asked
  // and allowed, and a thread to be had (starting it if need be).
  bool runsBeside(bool beside) { return beside && started(); }

  // Runs the task and `own`, side by side when `beside` is set and a thread
  // can be had. Returns once both are done, throwing what either threw (own's
  // first). Meanwhile the task may touch only what `own` does not.
  template <class Own>
  void run(bool beside, Own own) {
    if (!runsBeside(beside)) {
      task_();
      own();
      return;
    }
    start();
    try {
      own();
    } catch (...) {
      finishIgnoringFailure();
      throw;
    }
    finish();
  }

 private:
  struct Worker;
  bool started();  // starts the thread if allowed and not yet done; false without one
  void start();
  void finish();
  void finishIgnoringFailure();

  const std::function<void()> task_;
  bool allowed_;
  std::unique_ptr<Worker> worker_;
};

}  // namespace mcuclean
