#include <windows.h>
// Behind windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "console_stops_windows.h"
#include "host.h"
#include "run_messages.h"
#include "stop_signals.h"
#include "strip/wide_text.h"

namespace mcuclean::cli {

namespace {

// The console behind `stream`, if it writes to one.
HANDLE consoleOf(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

// main()'s argv is in the ANSI code page, which cannot hold every name; the
// wide command line can.
std::vector<std::string> argumentsOf(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(count);
  for (int i = 0; i < count; ++i) arguments.push_back(utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

namespace {

constexpr int kStandardError = 2;

// A handle the caller closed or never gave: the C library holds no file for
// it, and marks a standard one it found missing with -2.
bool handedNoFile(int fd) {
  const intptr_t held = _get_osfhandle(fd);
  if (held == -1 || held == -2 || held == 0) return true;
  SetLastError(NO_ERROR);
  return GetFileType(reinterpret_cast<HANDLE>(held)) == FILE_TYPE_UNKNOWN &&
         GetLastError() != NO_ERROR;
}

// Messages meant for a standard error the caller closed are lost, as on a
// POSIX host, and the run goes on. Descriptor 2 itself is set, so that no
// other descriptor (a closed standard output's) takes the messages' place.
void sendClosedStandardErrorToTheNullDevice() {
  const HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (null == INVALID_HANDLE_VALUE) return;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(null), _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(null);
    return;
  }
  if (fd != kStandardError) {
    const bool held = _dup2(fd, kStandardError) == 0;
    _close(fd);
    if (!held) return;
  }
#ifndef _UCRT
  // msvcrt gives the stream of a standard handle it found missing no
  // descriptor (-2), and writes nothing through it whatever descriptor 2 is.
  stderr->_file = kStandardError;
#endif
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(kStandardError)));
  std::clearerr(stderr);
}

}  // namespace

// The C library's text mode would turn each LF into CR LF and stop reading at
// a Ctrl-Z; nothing here is written or read through it. A closed standard
// output stays closed: what is meant for it must fail there, not vanish.
void prepareStandardStreams() {
  if (handedNoFile(kStandardError)) sendClosedStandardErrorToTheNullDevice();
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Paths are UTF-8 here, in which the last bytes of a name are ASCII exactly
// where its last characters are: the C locale's reading, byte by byte, finds
// the same suffix. The user's locale would read them in the ANSI code page.
void readPathsInTheirEncoding() {}

void printLineTo(std::FILE* stream, std::string_view text) {
  if (const HANDLE console = consoleOf(stream)) {
    const std::optional<std::wstring> wide = wideOf(std::string(text) + "\r\n");
    std::fflush(stream);
    DWORD written = 0;
    if (wide &&
        WriteConsoleW(console, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr))
      return;
  }
  // One write: a console stop between two would leave the line without its
  // end.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stream);
}

// A console takes each line at once, as UTF-16 characters through
// printLineTo, in one call that a stop cannot cut.
std::unique_ptr<RunLines> gatherRunLines(std::FILE* stream) {
  if (consoleOf(stream)) return nullptr;
  return std::make_unique<RunMessages>(stream);
}

namespace {

// Runs on a thread Windows starts for the event, beside the run.
BOOL WINAPI endByStopRequest(DWORD event) {
  const int signal = stopSignalOf(event);
  if (signal == 0) return FALSE;
  RunMessages::endWithLivingWrittenOut();
  // Nothing else is flushed or closed, as when a signal ends a POSIX
  // process: the run's other threads may hold locks that ExitProcess's
  // clean-up would wait for.
  TerminateProcess(GetCurrentProcess(), 128 + signal);
  return TRUE;
}

}  // namespace

void endOnStopRequests() { SetConsoleCtrlHandler(endByStopRequest, TRUE); }

// The tree form writes its lines as UTF-8 bytes, which a console shows as
// such while its output code page is UTF-8; the progress bar draws with
// the escapes a console takes once asked to.
int runTreeForm(tree::Request request, bool warningsFail) {
  const HANDLE console = consoleOf(stderr);
  const UINT codePage = GetConsoleOutputCP();
  DWORD mode = 0;
  if (console) {
    SetConsoleOutputCP(CP_UTF8);
    GetConsoleMode(console, &mode);
    request.progress = SetConsoleMode(
        console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_PROCESSED_OUTPUT);
  }
  tree::Summary summary;
  {
    const tree::StopSignals stopSignals;
    request.stop = tree::StopSignals::flag();
    summary = tree::run(request, stderr);
  }
  std::fflush(stderr);
  if (console) {
    SetConsoleMode(console, mode);
    SetConsoleOutputCP(codePage);
  }
  printLineTo(stderr, summary.refusal.empty() ? tree::summaryLine(summary) : summary.refusal);
  return tree::exitStatusOf(summary, warningsFail);
}

}  // namespace mcuclean::cli
