#include "run_messages.h"

#include <pthread.h>

#include <csignal>
#include <system_error>

namespace mcuclean {

RunMessages::RunMessages(std::FILE* stream, size_t bufferBytes)
    : stream_(stream), bufferBytes_(bufferBytes) {
  buffer_.reserve(bufferBytes_);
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

RunMessages::~RunMessages() {
  flush();
  if (taker_.joinable()) {
    closing_.store(true);
    pthread_kill(taker_.native_handle(), wakeUp_);
    taker_.join();
  }
  if (blocked_) pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void RunMessages::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  // Without a thread to take the signals, a line goes out at once, as it
  // would unbuffered: none waits for a signal to drop it.
  const size_t room = taker_.joinable() ? bufferBytes_ : 0;
  if (buffer_.size() + text.size() + 1 > room) writeOutLocked();
  if (text.size() + 1 > room) {
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fputc('\n', stream_);
    return;
  }
  buffer_.append(text).push_back('\n');
}

void RunMessages::flush() {
  std::lock_guard lock(mutex_);
  writeOutLocked();
}

void RunMessages::writeOutLocked() {
  if (buffer_.empty()) return;
  std::fwrite(buffer_.data(), 1, buffer_.size(), stream_);
  buffer_.clear();
}

void RunMessages::takeStopSignals() {
  for (;;) {
    int signal = 0;
    if (sigwait(&stops_, &signal) != 0) continue;
    if (closing_.load()) return;
    {
      std::lock_guard lock(mutex_);
      writeOutLocked();
      std::fflush(stream_);
    }
    // The process ends by the signal, as it would have without the buffer.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
  }
}

}  // namespace mcuclean
