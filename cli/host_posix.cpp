#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>

#include "host.h"
#include "run_messages.h"
#include "stop_signal_taker_posix.h"
#include "stop_signals.h"

namespace mcuclean::cli {

std::vector<std::string> argumentsOf(int argc, char** argv) { return {argv, argv + argc}; }

namespace {

// Takes the free descriptor 1 with the reading end of a pipe of its own,
// whose writing end goes at once: nothing can be written there (EBADF, as
// into the closed descriptor), and no other file has its device and inode,
// so that only a path through descriptor 1 names it as the standard output.
void holdClosedStandardOutput() {
  int ends[2];
  if (::pipe(ends) != 0) {
    ::open("/dev/null", O_RDONLY);
    return;
  }
  // The lowest free descriptor, 1, took the reading end.
  ::close(ends[1]);
}

}  // namespace

void prepareStandardStreams() {
  // A descriptor among 0, 1 and 2 that the caller closed would be handed to
  // the first file opened, and messages would then land inside that file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself. Output meant for a closed
    // standard output is lost, and that must count as a write error; a
    // closed standard error only loses the messages, as it always has.
    if (fd == STDOUT_FILENO) {
      holdClosedStandardOutput();
    } else {
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  // A reader that goes away must become a write error, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write fails with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
}

void readPathsInTheirEncoding() { std::setlocale(LC_CTYPE, ""); }

void printLineTo(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

namespace {

// The run's lines gather only while a thread takes the stop signals, which
// writes them out before the signal ends the process.
class SignalSafeRunLines final : public RunLines {
 public:
  explicit SignalSafeRunLines(std::FILE* stream)
      : messages_(stream, taker_.taking() ? RunMessages::kBufferBytes : 0) {}

  void line(std::string_view text) override { messages_.line(text); }

 private:
  StopSignalTaker taker_;  // made first and gone last: it outlives every line
  RunMessages messages_;
};

}  // namespace

std::unique_ptr<RunLines> gatherRunLines(std::FILE* stream) {
  return std::make_unique<SignalSafeRunLines>(stream);
}

// SIGINT and SIGTERM keep their default action, and the taker of
// gatherRunLines its own.
void endOnStopRequests() {}

int runTreeForm(tree::Request request, bool warningsFail) {
  request.progress = ::isatty(STDERR_FILENO) == 1;
  const tree::StopSignals stopSignals;
  request.stop = tree::StopSignals::flag();
  const tree::Summary summary = tree::run(request, stderr);
  printLineTo(stderr, summary.refusal.empty() ? tree::summaryLine(summary) : summary.refusal);
  return tree::exitStatusOf(summary, warningsFail);
}

}  // namespace mcuclean::cli
