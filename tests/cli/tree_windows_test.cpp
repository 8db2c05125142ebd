// The tree form on Windows, in-process: names opened relative to their
// folder's handle, the attributes carried as modes, Windows' paths, share
// modes, the target lock, links this system may not make, Ctrl-C.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stop_signals.h"
#include "test_folder.h"
#include "strip/convert.h"
#include "strip/wide_text.h"
#include "tree.h"

namespace {

namespace fs = std::filesystem;
using mcuclean::utf8Of;

// What run() hands a test: the summary for its counts and exit status, and the text, which the
// checks also print when they fail.
struct InProcess {
  mcuclean::tree::Summary summary;
  std::string err;  // the messages, the summary line appended
};

// Presents `name` as a symbolic link to `text`, as a reparse point in the
// source would be listed: Wine makes none to list.
class OneListedLink : public mcuclean::FileSystem {
 public:
  OneListedLink(std::string name, std::string text)
      : name_(std::move(name)), text_(std::move(text)) {}
  // Only the name is compared, so an entry of that name in any folder becomes the link. The host's
  // own call still runs first and its result is returned, so a real file of that name has to exist
  // for the listing to succeed.
  int fstatat(int folder, const char* name, mcuclean::FileStatus* st, int flags) override {
    if (name_ != name) return FileSystem::fstatat(folder, name, st, flags);
    const int result = FileSystem::fstatat(folder, name, st, flags);
    // Replaces the whole mode, file type included: the regular file below is then seen as a link
    // with both permission bits.
    st->st_mode = S_IFLNK | mcuclean::kModeReadable | mcuclean::kModeWritable;
    return result;
  }
  // Keeps the contract of POSIX readlinkat: at most `size` bytes are copied, no terminator is
  // added and the count is returned. "main.asm" read into 64 bytes gives 8; into 4 bytes it gives
  // "main" and 4.
  ssize_t readlinkat(int folder, const char* name, char* buf, size_t size) override {
    if (name_ != name) return FileSystem::readlinkat(folder, name, buf, size);
    const size_t put = std::min(size, text_.size());
    std::copy_n(text_.data(), put, buf);
    return static_cast<ssize_t>(put);
  }

 private:
  std::string name_;
  std::string text_;
};

// Gives each test a folder of its own with an empty src in it. dst is deliberately not made:
// several tests check that it is still absent, or that the run makes it.
class TreeWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The random number keeps test processes that run side by side out of each other's folders.
    dir_ = fs::temp_directory_path() / ("mcuclean-tree-windows-" + std::to_string(random()));
    fs::create_directories(src());
  }
  // Windows does not delete a read-only file, and the tests leave such files in both src and dst,
  // so every entry's attributes are reset before the removal. The error_code overloads keep a
  // failure here from throwing; one while listing turns the iterator into the end iterator, which
  // ends the loop.
  void TearDown() override {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(dir_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_, ignored);
  }

  fs::path src() const { return dir_ / "src"; }
  fs::path dst() const { return dir_ / "dst"; }
  static std::string utf8(const fs::path& path) { return utf8Of(path.wstring()); }

  // Takes `relative` as UTF-8 and makes the folders above the file. Zero attributes leave the file
  // as it was created.
  void file(const std::string& relative, const std::string& bytes, DWORD attributes = 0) const {
    const fs::path path = src() / fs::u8path(relative);
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before its attributes change.
    std::ofstream(path, std::ios::binary) << bytes;
    if (attributes) SetFileAttributesW(path.c_str(), attributes);
  }
  // A file that cannot be opened reads as an empty string, just as an empty file does; a test that
  // must tell them apart asks fs::exists too.
  static std::string slurp(const fs::path& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }
  // The mask drops bits such as FILE_ATTRIBUTE_ARCHIVE, which Windows sets on new files by itself.
  // For a missing file the call returns all ones, which the mask turns into 7, a value no test
  // here expects.
  static DWORD attributesOf(const fs::path& path) {
    return GetFileAttributesW(path.c_str()) &
           (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }

  // The single-file form's output for one source, as --any-suffix writes it.
  std::string singleForm(mcuclean::Remover remover, const std::string& relative) const {
    // Lies beside src and dst, so it is never part of the tree being read or compared.
    const fs::path out = dir_ / "single.out";
    mcuclean::Options options;
    options.checkFileKind = false;
    mcuclean::convert(remover, utf8(src() / fs::u8path(relative)), utf8(out), options);
    std::string bytes = slurp(out);
    fs::remove(out);
    return bytes;
  }

  // Fills in src and dst where the request names no folder, so a test sets only what it is about.
  // The request is a copy, and the caller's stays as it was.
  InProcess run(mcuclean::tree::Request request = {}) const {
    if (request.source.empty()) request.source = utf8(src());
    if (request.target.empty()) request.target = utf8(dst());
    const fs::path messages = dir_ / "messages.txt";
    // Binary mode keeps "\n" from becoming "\r\n" in the file, as the tests look for messages
    // ending in a bare "\n".
    std::FILE* stream = _wfopen(messages.c_str(), L"w+b");
    InProcess outcome{mcuclean::tree::run(request, stream), ""};
    // Closing flushes the stream; read before this, the file could lack the last messages.
    std::fclose(stream);
    outcome.err = slurp(messages);
    fs::remove(messages);
    // A refused run adds its refusal, any other its summary line, so a test searches one string in
    // either case.
    outcome.err += outcome.summary.refusal.empty() ? mcuclean::tree::summaryLine(outcome.summary)
                                                   : outcome.summary.refusal;
    return outcome;
  }

  std::vector<std::string> temporariesLeft() const { return mcuclean::test::temporariesLeftIn(dst()); }

  fs::path dir_;
};

// The counts follow from the files: main.asm, util.c, hidden.pas and the Chinese-named source are
// cleaned, data.bin is copied, lib and empty are the two folders, and .git is left out.
TEST_F(TreeWindowsTest, FixtureTreeIsCleanedWithItsAttributes) {
  file("main.asm", "MOV A,#1 ; load\r\nNOP\r\n");
  file("lib/util.c", "int a; /* c */ int b;\n// x\n", FILE_ATTRIBUTE_READONLY);
  // The length is given because the second byte is a NUL, at which a plain literal would end after
  // one byte. The rest holds line ends, 0x1A and comment marks, all of which a copy has to keep.
  file("lib/data.bin", std::string("\x7f\0\r\n\x1a; //", 9));
  file("hidden.pas", "x := 1; // one\n", FILE_ATTRIBUTE_HIDDEN);
  file("\xe6\xba\x90\xe7\xa8\x8b\xe5\xba\x8f.asm", "NOP ; x\n");  // 源程序.asm
  fs::create_directories(src() / "empty");
  fs::create_directories(src() / ".git");
  // 9000 hours are 375 days, far enough back that a time carried over cannot be mistaken for the
  // time of the run.
  const fs::file_time_type old = fs::last_write_time(src() / "main.asm") - std::chrono::hours(9000);
  fs::last_write_time(src() / "lib/data.bin", old);

  const InProcess outcome = run();

  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  EXPECT_EQ(outcome.summary.cleaned, 4u) << outcome.err;
  EXPECT_EQ(outcome.summary.copied, 1u);
  EXPECT_EQ(outcome.summary.folders, 2u);
  EXPECT_EQ(outcome.summary.vcsFoldersLeftOut, 1u);
  using mcuclean::Remover;
  EXPECT_EQ(slurp(dst() / "main.asm"), singleForm(Remover::A51, "main.asm"));
  EXPECT_EQ(slurp(dst() / "lib/util.c"), singleForm(Remover::Cpp, "lib/util.c"));
  EXPECT_EQ(slurp(dst() / "hidden.pas"), singleForm(Remover::Delphi, "hidden.pas"));
  EXPECT_EQ(slurp(dst() / fs::u8path("\xe6\xba\x90\xe7\xa8\x8b\xe5\xba\x8f.asm")), "NOP \r\n");
  EXPECT_EQ(slurp(dst() / "lib/data.bin"), slurp(src() / "lib/data.bin"));
  EXPECT_EQ(fs::last_write_time(dst() / "lib/data.bin"), old);
  EXPECT_EQ(attributesOf(dst() / "lib/util.c"), DWORD{FILE_ATTRIBUTE_READONLY});
  EXPECT_EQ(attributesOf(dst() / "hidden.pas"), DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(attributesOf(dst() / "main.asm"), 0u);
  EXPECT_TRUE(fs::is_directory(dst() / "empty"));
  EXPECT_FALSE(fs::exists(dst() / ".git"));
  EXPECT_TRUE(temporariesLeft().empty());
}

// One refused pair of paths. The text is searched for within the output, so the path before it
// need not be spelled out.
struct Refusal {
  const char* name;
  const char* source;  // below the test folder
  const char* target;
  const char* text;  // after the target or source as given
};

class TreeWindowsRefusals : public TreeWindowsTest,
                            public ::testing::WithParamInterface<Refusal> {};

TEST_P(TreeWindowsRefusals, NothingIsWritten) {
  const Refusal& row = GetParam();
  file("main.asm", "NOP\n");
  file("lib/a.c", "a;\n");
  // The obstacles of all rows are made for each row: a plain file, and a folder with something in
  // it. A row only picks its paths among them.
  std::ofstream(dir_ / "plain.txt") << "x";
  fs::create_directories(dir_ / "full");
  std::ofstream(dir_ / "full" / "x") << "x";
  // Joined as plain text rather than as fs::path, so a row's slashes and ".." reach the run
  // exactly as written.
  const std::string base = utf8(dir_) + "\\";
  mcuclean::tree::Request request;
  request.source = base + row.source;
  request.target = base + row.target;
  const InProcess outcome = run(request);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 1) << outcome.err;
  EXPECT_NE(outcome.err.find(row.text), std::string::npos) << outcome.err;
  // src\lib\x is the folder that the rows with a target inside the source would have made; dst is
  // the target of the rows with an unusable source.
  EXPECT_FALSE(fs::exists(src() / "lib" / "x"));
  EXPECT_FALSE(fs::exists(dst()));
}

// The rows on nesting spell one place in several ways: "src\\lib\\.." is src itself and
// "src/lib/x" is "src\\lib\\x", so comparing the paths as text would miss them. The names become
// parts of test names, which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeWindowsRefusals,
    ::testing::Values(Refusal{"TargetNotEmpty", "src", "full", ": the target folder is not empty"},
                      Refusal{"TargetInsideSource", "src", "src\\lib\\x",
                              ": the target folder is the source folder or lies inside it"},
                      Refusal{"TargetInsideSourceBySlashes", "src", "src/lib/x",
                              ": the target folder is the source folder or lies inside it"},
                      Refusal{"TargetIsTheSourceByDotDot", "src", "src\\lib\\..",
                              ": the target folder is the source folder or lies inside it"},
                      Refusal{"SourceInsideTarget", "src\\lib", "src",
                              ": the source folder lies inside the target folder"},
                      Refusal{"TargetIsAFile", "src", "plain.txt",
                              ": the target exists and is not a folder"},
                      Refusal{"SourceMissing", "none", "dst", ": the source is not a folder"},
                      Refusal{"SourceIsAFile", "plain.txt", "dst", ": the source is not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeWindowsTest, TargetPathIsTakenAsWindowsTakesIt) {
  file("a.c", "a; // x\n");
  mcuclean::tree::Request request;
  // A name yet to be made followed by "..": never made; forward slashes and
  // a trailing separator are Windows' own too.
  request.target = utf8(dst()) + "\\x\\..\\made/";
  const InProcess outcome = run(request);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  // The comment goes, the blank before it stays, and the source's "\n" comes out as "\r\n".
  EXPECT_EQ(slurp(dst() / "made" / "a.c"), "a; \r\n");
  EXPECT_FALSE(fs::exists(dst() / "x"));
}

TEST_F(TreeWindowsTest, TargetHeldByAnotherRunIsRefused) {
  file("a.c", "a;\n");
  fs::create_directories(dst());
  mcuclean::FileSystem& host = mcuclean::hostFileSystem();
  // The test plays the other run: it opens the target folder itself and takes an exclusive lock on
  // that handle, without waiting.
  const int held = host.openat(AT_FDCWD, utf8(dst()).c_str(), O_RDONLY | O_DIRECTORY, 0);
  ASSERT_GE(held, 0);
  ASSERT_EQ(host.flock(held, LOCK_EX | LOCK_NB), 0) << errno;
  const InProcess refused = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(refused.summary, false), 1) << refused.err;
  EXPECT_NE(refused.err.find(": another run is writing into the target folder"), std::string::npos)
      << refused.err;
  // The lock goes with its handle. The same request then succeeds, so the refused attempt left
  // nothing behind that blocks a later one, and an empty target that already exists is accepted.
  host.close(held);
  const InProcess after = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(after.summary, false), 0) << after.err;
}

// Windows' own sharing rule: a source open for writing elsewhere is not
// read, and the rest of the tree goes on.
TEST_F(TreeWindowsTest, SourceOpenForWritingElsewhereFailsAloneWithError32) {
  file("busy.c", "b; // x\n");
  file("free.c", "f; // x\n");
  // This handle lets others read and write, so the clash comes from the reader's side: an open
  // that does not share writing fails while a writer's handle exists. Error 32 is
  // ERROR_SHARING_VIOLATION.
  const HANDLE other =
      CreateFileW((src() / "busy.c").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const InProcess outcome = run();
  // Closed before the checks; the handle does not share deletion, so while open it would keep
  // TearDown from removing the file.
  CloseHandle(other);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2) << outcome.err;
  EXPECT_NE(outcome.err.find("/busy.c: I/O error 32.\n"), std::string::npos) << outcome.err;
  EXPECT_EQ(slurp(dst() / "free.c"), "f; \r\n");
  EXPECT_FALSE(fs::exists(dst() / "busy.c"));
  EXPECT_TRUE(temporariesLeft().empty());
}

// Where this user may make links the link is made from its text; where not
// (no privilege; Wine makes no reparse points), it is skipped with a
// warning and the run has not failed.
TEST_F(TreeWindowsTest, LinkIsMadeOrSkippedWithAWarning) {
  file("main.asm", "NOP\n");
  // The real, empty file that OneListedLink's fstatat finds before it changes the mode.
  file("link", "");
  // Hides the namespace alias of the same name, yet fs::exists below still compiles, because a
  // lookup before "::" passes over variables.
  OneListedLink fs("link", "main.asm");
  mcuclean::tree::Request request;
  request.fileSystem = &fs;
  const InProcess outcome = run(request);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  // Exactly one of the two counts is 1, depending on the system; the branches below check the one
  // that applies.
  EXPECT_EQ(outcome.summary.links + outcome.summary.linksSkipped, 1u) << outcome.err;
  if (outcome.summary.linksSkipped == 1) {
    EXPECT_NE(outcome.err.find("\\src/link: warning: a link, which cannot be made here; skipped\n"),
              std::string::npos)
        << outcome.err;
    // symlink_status does not follow links, so even a link pointing nowhere would be noticed here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dst() / "link")));
  } else {
    char text[64];
    const int root =
        mcuclean::hostFileSystem().openat(AT_FDCWD, utf8(dst()).c_str(), O_RDONLY | O_DIRECTORY, 0);
    const ssize_t got = mcuclean::hostFileSystem().readlinkat(root, "link", text, sizeof text);
    mcuclean::hostFileSystem().close(root);
    // The text has no terminator, so the count sets its length. A failed read gives -1, taken as
    // length 0, and the comparison fails instead of building a string of enormous size.
    EXPECT_EQ(std::string(text, got > 0 ? static_cast<size_t>(got) : 0), "main.asm");
  }
}

TEST_F(TreeWindowsTest, StopEndsTheRunWithNothingTemporaryLeft) {
  // Named piece by piece: MinGW's GCC 12 takes "f" + std::to_string(i) for an
  // overlapping copy (-Wrestrict) and would stop a -Werror build.
  for (int i = 0; i < 5; ++i)
    file(std::string("f").append(std::to_string(i)).append(".c"), "x; // c\n");
  // Already set when the run starts, so no timing is involved: all 5 files count as not written.
  // The status 130 is 128 plus SIGINT's 2.
  const volatile std::sig_atomic_t stop = SIGINT;
  mcuclean::tree::Request request;
  request.stop = &stop;
  const InProcess outcome = run(request);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 130);
  EXPECT_NE(outcome.err.find("; interrupted by SIGINT, 5 files not written"), std::string::npos)
      << outcome.err;
  EXPECT_TRUE(temporariesLeft().empty());
  EXPECT_FALSE(fs::exists(dst() / "f0.c"));
}

// Ctrl-C in a console reaches the run as SIGINT would on POSIX.
TEST(TreeWindowsStopSignals, CtrlCIsRecordedAsSigint) {
  // Has to exist before the event is sent, since Ctrl-C ends a process that does not handle it.
  const mcuclean::tree::StopSignals signals;
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    GTEST_SKIP() << "no console to send Ctrl-C to (error " << GetLastError() << ")";
  }
  // Windows delivers the event on a thread of its own, some time after the call returns. The loop
  // waits up to 200 times 10 ms, 2 seconds, and stops as soon as the flag is set.
  for (int i = 0; i < 200 && *mcuclean::tree::StopSignals::flag() == 0; ++i) Sleep(10);
  EXPECT_EQ(*mcuclean::tree::StopSignals::flag(), SIGINT);
}

}  // namespace
