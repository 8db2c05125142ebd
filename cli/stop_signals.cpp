#include "stop_signals.h"

namespace mcuclean::tree {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
struct sigaction previousInt {};
struct sigaction previousTerm {};

extern "C" void recordStop(int signal) { stopSignal = signal; }

}  // namespace

StopSignals::StopSignals() {
  stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = recordStop;
  sigemptyset(&action.sa_mask);
  // Restarted: a write to the message stream must not fail half done.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
}

const volatile std::sig_atomic_t* StopSignals::flag() { return &stopSignal; }

}  // namespace mcuclean::tree
