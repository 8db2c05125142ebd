// mcuclean-cli.exe as Windows starts it: its wide command line, its messages
// on a standard error that is a file, share modes, the console's Ctrl-C and
// the tree form.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  DWORD status = 0;
  std::string err;  // the bytes written to standard error
};

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

class CliWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("mcuclean-cli-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::wstring at(const std::wstring& name) const { return (dir_ / name).wstring(); }
  void write(const std::wstring& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::wstring& name) const {
    std::ostringstream bytes;
    bytes << std::ifstream(dir_ / name, std::ios::binary).rdbuf();
    return bytes.str();
  }

  // Starts the program with `arguments` on a wide command line, standard
  // output and error to a file, and waits for it. `missing` names a standard
  // handle given as `missingAs` instead ("out" or "err"), as a caller that
  // closed it or never had it passes it.
  Outcome cli(const std::vector<std::wstring>& arguments, const std::string& missing = "",
              HANDLE missingAs = nullptr) const {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring errPath = at(L"stderr.bin");
    const HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::wstring line = quoted(std::filesystem::path(MCUCLEAN_CLI).wstring());
    for (const std::wstring& argument : arguments) line += L" " + quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = missing == "err" ? missingAs : err;
    startup.hStdOutput = missing == "out" ? missingAs : err;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    Outcome outcome;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &outcome.status);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      ADD_FAILURE() << "cannot start " << MCUCLEAN_CLI << ": " << GetLastError();
      outcome.status = 0xffffffff;
    }
    CloseHandle(err);
    outcome.err = read(L"stderr.bin");
    return outcome;
  }

  std::filesystem::path dir_;
};

constexpr char kDone[] =
    "\xe6\x96\x87\xe4\xbb\xb6\xe7\x9a\x84\xe6\xb3\xa8\xe8\xa7\xa3\xe5\xb7\xb2"
    "\xe6\xb8\x85\xe9\x99\xa4\xe5\xb9\xb2\xe5\x87\x80\xef\xbc\x8c\xe5\xb9\xb6"
    "\xe5\xb7\xb2\xe4\xbf\x9d\xe5\xad\x98\xe5\xa5\xbd\n";

TEST_F(CliWindowsTest, NamesBeyondTheAnsiCodePageAndUtf8Messages) {
  write(L"\u6e90\u7a0b\u5e8f.asm", "MOV A,#1 ; load\nNOP\n");  // 源程序.asm
  const Outcome outcome =
      cli({L"--a51", at(L"\u6e90\u7a0b\u5e8f.asm"), at(L"\u76ee\u6807 \u6587\u4ef6.txt")});
  EXPECT_EQ(outcome.status, 0u) << outcome.err;
  EXPECT_EQ(outcome.err, kDone) << "standard error that is no console gets UTF-8 bytes";
  EXPECT_EQ(read(L"\u76ee\u6807 \u6587\u4ef6.txt"), "MOV A,#1 \r\nNOP \r\n");
}

// A standard error the caller closed or never had loses only the messages;
// a standard output in that state still fails what is written there.
struct MissingHandle {
  const char* name;
  std::string missing;  // "out" or "err"
  HANDLE as;
  std::vector<std::wstring> arguments;  // L"SRC" and L"OUT" stand for a source and its target
  DWORD status;
  std::string target;  // OUT's bytes afterwards; "" when none is written
};

class CliMissingHandle : public CliWindowsTest,
                         public ::testing::WithParamInterface<MissingHandle> {};

TEST_P(CliMissingHandle, DecidesOnlyWhatGoesThere) {
  write(L"main.asm", "CJNE A,#';',NEXT\n");
  std::vector<std::wstring> arguments = GetParam().arguments;
  for (std::wstring& argument : arguments) {
    if (argument == L"SRC") argument = at(L"main.asm");
    if (argument == L"OUT") argument = at(L"out.txt");
  }
  const Outcome outcome = cli(arguments, GetParam().missing, GetParam().as);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
  EXPECT_EQ(read(L"out.txt"), GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, CliMissingHandle,
    ::testing::Values(
        MissingHandle{"NoErrorDone", "err", nullptr, {L"--a51", L"SRC", L"OUT"}, 0, "CJNE A,#'\r\n"},
        MissingHandle{"InvalidErrorDoneWithFindings",
                      "err",
                      INVALID_HANDLE_VALUE,
                      {L"--warn", L"--a51", L"SRC", L"OUT"},
                      0,
                      "CJNE A,#'\r\n"},
        MissingHandle{"NoErrorFailed", "err", nullptr, {L"--a51", L"missing.asm", L"OUT"}, 2, ""},
        MissingHandle{"NoOutputVersion", "out", nullptr, {L"--version"}, 1, ""},
        MissingHandle{"InvalidOutputHelp", "out", INVALID_HANDLE_VALUE, {L"--help"}, 1, ""}),
    [](const ::testing::TestParamInfo<MissingHandle>& info) { return info.param.name; });

TEST_F(CliWindowsTest, SourceOpenForWritingElsewhereIsIoError32) {
  write(L"busy.asm", "NOP\n");
  const HANDLE other =
      CreateFileW(at(L"busy.asm").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const Outcome outcome = cli({L"--a51", at(L"busy.asm"), at(L"clean.txt")});
  CloseHandle(other);
  EXPECT_EQ(outcome.status, 2u);
  EXPECT_EQ(outcome.err, "I/O error 32.\n");
}

TEST_F(CliWindowsTest, SourceAsItsOwnTargetIsIoError32AndUnchanged) {
  write(L"main.asm", "NOP ; x\n");
  const Outcome outcome = cli({L"--a51", at(L"main.asm"), at(L"main.asm")});
  EXPECT_EQ(outcome.status, 2u);
  EXPECT_EQ(outcome.err, "I/O error 32.\n");
  EXPECT_EQ(read(L"main.asm"), "NOP ; x\n");
}

TEST_F(CliWindowsTest, ASlashStartsAPathNotAnOption) {
  const Outcome outcome = cli({L"--a51", L"/mcuclean-missing-folder/x.asm", at(L"clean.txt")});
  EXPECT_EQ(outcome.status, 2u) << outcome.err;
  EXPECT_EQ(outcome.err, "Invalid filename.\n");
}

TEST_F(CliWindowsTest, ControlCharacterInANameIsShownQuoted) {
  const Outcome outcome = cli({L"--cpp", at(L"x\u009b2J.c"), at(L"out.txt")});
  EXPECT_EQ(outcome.status, 1u);
  EXPECT_NE(outcome.err.find("x'$'\\302\\233''2J.c': the C/C++ remover"), std::string::npos)
      << outcome.err;
}

// The tree form from a wide command line: names beyond the ANSI code page,
// a drive path with backslashes, UTF-8 messages on a file, and a second run
// refused on a target that is no longer empty.
TEST_F(CliWindowsTest, TreeFormCleansATreeWithWindowsNames) {
  std::filesystem::create_directories(dir_ / L"\u6e90" / L"lib");  // 源
  write(L"\u6e90\\main.asm", "MOV A,#1 ; load\n");
  write(L"\u6e90\\lib\\\u7a0b\u5e8f.c", "int a; // x\n");                        // 程序.c
  const Outcome outcome = cli({L"--tree", at(L"\u6e90"), at(L"\u76ee\u6807")});  // 目标
  EXPECT_EQ(outcome.status, 0u) << outcome.err;
  EXPECT_EQ(read(L"\u76ee\u6807\\main.asm"), "MOV A,#1 \r\n");
  EXPECT_EQ(read(L"\u76ee\u6807\\lib\\\u7a0b\u5e8f.c"), "int a; \r\n");
  EXPECT_NE(outcome.err.find("2 files: 2 cleaned, 0 copied, 0 skipped, 0 failed; 1 folders"),
            std::string::npos)
      << outcome.err;
  const Outcome again = cli({L"--tree", at(L"\u6e90"), at(L"\u76ee\u6807")});
  EXPECT_EQ(again.status, 1u);
  EXPECT_NE(again.err.find("\xe7\x9b\xae\xe6\xa0\x87: the target folder is not empty"),
            std::string::npos)
      << again.err;
}

// A --warn run in a console of its own, reading a named pipe that the test
// feeds, with standard error to a file; Ctrl-C comes through its console.
class ConsoleCtrlC : public CliWindowsTest {
 protected:
  void TearDown() override {
    if (child_.hProcess) {
      TerminateProcess(child_.hProcess, 1);
      CloseHandle(child_.hProcess);
      CloseHandle(child_.hThread);
    }
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    if (err_ != INVALID_HANDLE_VALUE) CloseHandle(err_);
    if (wrote_) CloseHandle(wrote_);
    CliWindowsTest::TearDown();
  }

  // Starts the run and returns once it has opened the pipe as its source,
  // after its handler is in place.
  void start() {
    std::random_device random;
    source_ = L"\\\\.\\pipe\\mcuclean-ctrl-c-" + std::to_wstring(random()) + L".asm";
    pipe_ = CreateNamedPipeW(source_.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr);
    ASSERT_NE(pipe_, INVALID_HANDLE_VALUE) << GetLastError();
    wrote_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    err_ = CreateFileW(at(L"stderr.bin").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(err_, INVALID_HANDLE_VALUE);
    std::wstring line = quoted(std::filesystem::path(MCUCLEAN_CLI).wstring()) + L" --warn --a51 " +
                        quoted(std::wstring(source_)) + L" " + quoted(at(L"clean.txt"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err_;
    startup.hStdOutput = err_;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE,
                               nullptr, nullptr, &startup, &child_))
        << GetLastError();
    OVERLAPPED connecting{};
    connecting.hEvent = wrote_;
    if (!ConnectNamedPipe(pipe_, &connecting) && GetLastError() == ERROR_IO_PENDING) {
      const HANDLE either[] = {wrote_, child_.hProcess};
      ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 60000), WAIT_OBJECT_0)
          << "the run ended or hung before opening its source";
    }
  }

  void feed(const std::string& bytes) {
    OVERLAPPED writing{};
    writing.hEvent = wrote_;
    ResetEvent(wrote_);
    DWORD done = 0;
    if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &writing)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    ASSERT_TRUE(GetOverlappedResult(pipe_, &writing, &done, TRUE));
    ASSERT_EQ(done, bytes.size());
  }

  uint64_t errBytes() const {
    LARGE_INTEGER size{};
    GetFileSizeEx(err_, &size);
    return size.QuadPart;
  }

  // Ctrl-C as the user types it in the run's console. This process shares
  // that console meanwhile and ignores it; it goes on ignoring Ctrl-C, since
  // the event reaches it on a thread of its own, which may come late.
  void pressCtrlC() {
    FreeConsole();
    ASSERT_TRUE(AttachConsole(child_.dwProcessId)) << GetLastError();
    SetConsoleCtrlHandler(nullptr, TRUE);
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    FreeConsole();
  }

  DWORD exitStatus() {
    if (WaitForSingleObject(child_.hProcess, 60000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the run did not end on Ctrl-C";
      return 0xffffffff;
    }
    DWORD status = 0;
    GetExitCodeProcess(child_.hProcess, &status);
    return status;
  }

  std::string warningsOf(size_t lines) const {
    const std::string shown = std::filesystem::path(source_).string();
    std::string expected;
    for (size_t i = 1; i <= lines; ++i)
      expected += shown + ":" + std::to_string(i) +
                  ":10: warning: ';' inside a quoted string cuts the line here\n";
    return expected;
  }

  std::wstring source_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE err_ = INVALID_HANDLE_VALUE;
  HANDLE wrote_ = nullptr;
  PROCESS_INFORMATION child_{};
};

// Warnings go out in large writes: once the first has reached the file, the
// line that did not fit waits in the buffer, and Ctrl-C must write it.
TEST_F(ConsoleCtrlC, WritesTheWarningsGatheredAndEndsWith130) {
  start();
  if (HasFatalFailure()) return;
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "CJNE A,#';',NEXT\n";
  for (int fed = 0; errBytes() == 0; fed += 50) {
    ASSERT_LT(fed, 20000) << "no warning reached standard error";
    feed(lines);
    if (HasFatalFailure()) return;
    for (int wait = 0; wait < 20 && errBytes() == 0; ++wait) Sleep(10);
  }
  const std::string written = read(L"stderr.bin");
  const size_t writtenLines = std::count(written.begin(), written.end(), '\n');
  pressCtrlC();
  EXPECT_EQ(exitStatus(), 130u);
  const std::string err = read(L"stderr.bin");
  const size_t reported = std::count(err.begin(), err.end(), '\n');
  EXPECT_GT(reported, writtenLines) << "the gathered lines were lost";
  EXPECT_TRUE(err == warningsOf(reported)) << err.substr(err.size() > 300 ? err.size() - 300 : 0);
}

}  // namespace
