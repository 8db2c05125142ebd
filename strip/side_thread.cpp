#include "strip/side_thread.h"

#include <new>
#include <system_error>
#include <utility>

namespace mcuclean {

struct SideThread::Worker {
  explicit Worker(const std::function<void()>& task) : task(task), thread([this] { loop(); }) {}

  ~Worker() {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [this] { return !running; });
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }

  void loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return running || stopping; });
      if (!running) return;
      lock.unlock();
      std::exception_ptr thrown;
      try {
        task();
      } catch (...) {
        thrown = std::current_exception();
      }
      lock.lock();
      failure = thrown;
      running = false;
      changed.notify_all();
    }
  }

  const std::function<void()>& task;
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;  // a run is asked for or under way
  bool stopping = false;
  std::exception_ptr failure;
  std::thread thread;  // last: starts once the rest is ready
};

SideThread::SideThread(bool allowed, std::function<void()> task)
    : task_(std::move(task)), allowed_(allowed) {}

SideThread::~SideThread() = default;

bool SideThread::started() {
  if (worker_) return true;
  if (!allowed_) return false;
  try {
    worker_ = std::make_unique<Worker>(task_);
  } catch (const std::system_error&) {
    allowed_ = false;  // no second thread to be had: this one does both
  } catch (const std::bad_alloc&) {
    allowed_ = false;
  }
  return worker_ != nullptr;
}

void SideThread::start() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->running = true;
  }
  worker_->changed.notify_all();
}

void SideThread::finish() {
  std::unique_lock lock(worker_->mutex);
  worker_->changed.wait(lock, [this] { return !worker_->running; });
  if (worker_->failure) std::rethrow_exception(std::exchange(worker_->failure, nullptr));
}

void SideThread::finishIgnoringFailure() {
  std::unique_lock lock(worker_->mutex);
  worker_->changed.wait(lock, [this] { return !worker_->running; });
  worker_->failure = nullptr;
}

}  // namespace mcuclean
