#include "stop_signal_taker_posix.h"

#include <pthread.h>

#include <csignal>
#include <system_error>

#include "run_messages.h"

namespace mcuclean::cli {

StopSignalTaker::StopSignalTaker() {
  // A signal the caller had the process ignore stays ignored.
  sigemptyset(&stops_);
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      sigaddset(&stops_, signal);
      if (wakeUp_ == 0) wakeUp_ = signal;
    }
  }
  if (wakeUp_ == 0) return;
  // A signal that would end the process while lines wait in the buffer is
  // taken by a thread that writes them first; every thread the run starts
  // inherits the block, so none of them is picked to die with the lines.
  if (pthread_sigmask(SIG_BLOCK, &stops_, &previousMask_) != 0) return;
  blocked_ = true;
  try {
    taker_ = std::thread([this] { takeStopSignals(); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    blocked_ = false;
  }
}

StopSignalTaker::~StopSignalTaker() {
  if (taker_.joinable()) {
    closing_.store(true);
    pthread_kill(taker_.native_handle(), wakeUp_);
    taker_.join();
  }
  if (blocked_) pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void StopSignalTaker::takeStopSignals() {
  for (;;) {
    int signal = 0;
    if (sigwait(&stops_, &signal) != 0) continue;
    if (closing_.load()) return;
    RunMessages::endWithLivingWrittenOut();
    // The process ends by the signal, as it would have without the buffer.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
  }
}

}  // namespace mcuclean::cli
