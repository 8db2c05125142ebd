// SIGINT and SIGTERM during a single-file run on POSIX: they end the process
// as they would have, once the run's gathered lines are written out.
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

namespace mcuclean::cli {

// While one lives, SIGINT and SIGTERM are blocked in the thread that made it
// (and so in every thread started meanwhile) and taken by a thread of its
// own, which writes out the living RunMessages' lines and then ends the
// process by the signal, as it would have ended without them. A signal the
// process ignores, or handles, is left as it is. Meant to live on the main
// thread before any other thread starts.
class StopSignalTaker {
 public:
  StopSignalTaker();
  ~StopSignalTaker();
  StopSignalTaker(const StopSignalTaker&) = delete;
  StopSignalTaker& operator=(const StopSignalTaker&) = delete;

  // Whether a thread takes them: without one, no line may wait for a signal
  // to drop it.
  bool taking() const { return taker_.joinable(); }

 private:
  void takeStopSignals();

  sigset_t stops_{};
  sigset_t previousMask_{};
  int wakeUp_ = 0;  // one of stops_, sent to the taker to end it
  bool blocked_ = false;
  std::atomic<bool> closing_{false};
  std::thread taker_;
};

}  // namespace mcuclean::cli
