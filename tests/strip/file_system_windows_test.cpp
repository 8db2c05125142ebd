// The Win32 file layer: what Windows itself decides (share modes, its error
// codes, file identity, names beyond the ANSI code page, sizes past 4 GiB).
#include <windows.h>

#include <cerrno>
#include <string>

#include "strip/convert.h"
#include "strip/file_system.h"
#include "strip/io_error.h"
#include "strip/line_reader.h"
#include "strip/line_writer.h"
#include "strip/wide_text.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::codeOf;
using testing::TempDirTest;

// The tests call Win32 directly with UTF-16 names and hand UTF-8 names to the code under test.
// Both forms are built from the same folder and name, so both sides mean the same file.
class WindowsFileSystem : public TempDirTest {
 protected:
  // A path of the test folder in UTF-8, whatever its name holds.
  std::string utf8Path(std::string_view name) const {
    return utf8Of(dir_.wstring()) + "\\" + std::string(name);
  }
  // The name must be one that wideOf can convert, since its result is dereferenced here. The
  // refusal row with the byte 0xff keeps attributes 0, so it never gets this far.
  std::wstring widePath(std::string_view name) const { return *wideOf(utf8Path(name)); }
  // Plays the part of another program with a handle of its own. OPEN_EXISTING makes a missing file
  // fail instead of creating it. The caller closes the handle after checking it against
  // INVALID_HANDLE_VALUE.
  HANDLE openElsewhere(std::string_view name, DWORD access, DWORD share) const {
    return CreateFileW(widePath(name).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

// The other handle shares both reading and writing, so the refusal can only come from the reader's
// own share mode, which does not put up with a writer. 32 is ERROR_SHARING_VIOLATION.
TEST_F(WindowsFileSystem, SourceOpenForWritingElsewhereIsASharingViolation) {
  writeFile("busy.asm", "x\n");
  const HANDLE other = openElsewhere("busy.asm", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LineReader reader;
  EXPECT_EQ(codeOf([&] { reader.open(utf8Path("busy.asm")); }), 32);
  CloseHandle(other);
  // The same reader object is used again, so a failed open must leave it able to open a file.
  EXPECT_NO_THROW(reader.open(utf8Path("busy.asm")));
}

// The reverse order of the test above: the reader holds the file first, and its share mode must
// keep a later writer out even though that writer would share everything.
TEST_F(WindowsFileSystem, FileBeingReadCannotBeWrittenElsewhere) {
  writeFile("source.asm", "keep me\r\n");
  LineReader reader;
  reader.open(utf8Path("source.asm"));
  const HANDLE other =
      openElsewhere("source.asm", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  // Read before any handle below is touched, because a later Win32 call may replace the thread's
  // last error.
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  // Reading alongside stays allowed.
  const HANDLE reading =
      openElsewhere("source.asm", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(reading, INVALID_HANDLE_VALUE);
  if (reading != INVALID_HANDLE_VALUE) CloseHandle(reading);
}

TEST_F(WindowsFileSystem, ChineseNamesReachWindowsAsUtf16) {
  const std::string source = "\xe6\xba\x90\xe7\xa8\x8b\xe5\xba\x8f.asm";  // 源程序.asm
  const std::string target = "\xe7\x9b\xae\xe6\xa0\x87.txt";              // 目标.txt
  // Made with CreateFileW so that the name on disk is the UTF-16 one from the start.
  const HANDLE made = CreateFileW(widePath(source).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  // 16 is the length of the text with its LF and without the closing NUL.
  WriteFile(made, "MOV A,#1 ; load\n", 16, &wrote, nullptr);
  // The handle was opened with share mode 0, so convert could not open the source while it is
  // still held.
  CloseHandle(made);
  const Outcome outcome = convert(Remover::A51, utf8Path(source), utf8Path(target), Options{});
  EXPECT_EQ(outcome.result, RunResult::Done);
  EXPECT_NE(GetFileAttributesW(widePath(target).c_str()), INVALID_FILE_ATTRIBUTES)
      << "the target must carry its UTF-16 name, not one read in the ANSI code page";
}

TEST_F(WindowsFileSystem, IdentityIsTheFileWhateverThePath) {
  writeFile("one.asm", "1\n");
  writeFile("two.asm", "2\n");
  // A hard link is a second name for the same file, so one.asm and hard.asm must compare equal.
  // two.asm holds just as many bytes as one.asm, so size alone could not tell them apart.
  ASSERT_TRUE(CreateHardLinkW(widePath("hard.asm").c_str(), widePath("one.asm").c_str(), nullptr));
  FileStatus one{}, two{}, hard{};
  FileSystem& fs = hostFileSystem();
  ASSERT_EQ(fs.stat(utf8Path("one.asm").c_str(), &one), 0);
  ASSERT_EQ(fs.stat(utf8Path("two.asm").c_str(), &two), 0);
  ASSERT_EQ(fs.stat(utf8Path("hard.asm").c_str(), &hard), 0);
  EXPECT_EQ(identityOf(one), identityOf(hard));
  EXPECT_NE(identityOf(one), identityOf(two)) << "two files must never share an identity";
  // The same-file check on a path that shares no sharing rule with the source.
  LineReader reader;
  reader.open(utf8Path("one.asm"));
  LineWriter writer;
  // The writer is given the open source's identity to compare its target with. The two paths
  // differ as text, so comparing names would not find the match.
  EXPECT_EQ(codeOf([&] { writer.open(utf8Path("hard.asm"), reader.identity()); }), 32);
}

TEST_F(WindowsFileSystem, SizesPastFourGibibytes) {
  const HANDLE made = CreateFileW(widePath("large.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  // 5 GiB + 7 is 5368709127. Cut to 32 bits it would become 1073741831, so a size that loses its
  // upper half anywhere on the way fails the comparison below.
  size.QuadPart = (int64_t{5} << 30) + 7;
  // SetEndOfFile puts the end of the file at the current pointer, so the pointer has to move
  // first. No data is written to reach the size.
  ASSERT_TRUE(SetFilePointerEx(made, size, nullptr, FILE_BEGIN) && SetEndOfFile(made));
  CloseHandle(made);
  FileStatus st{};
  ASSERT_EQ(hostFileSystem().stat(utf8Path("large.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size.QuadPart);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(WindowsFileSystem, DevicesAndPipesAreTheirKinds) {
  FileSystem& fs = hostFileSystem();
  FileStatus st{};
  ASSERT_EQ(fs.stat("NUL", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  LineWriter writer;
  writer.open("NUL");
  writer.writeLine("x");
  EXPECT_NO_THROW(writer.close());
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  // The descriptor takes over the handle: closing fd at the end also closes readEnd, which must
  // not get a CloseHandle of its own.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(readEnd), 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fs.fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The writing end gone is the end of the input, not a failure.
  DWORD wrote = 0;
  WriteFile(writeEnd, "ab", 2, &wrote, nullptr);
  CloseHandle(writeEnd);
  char bytes[8];
  EXPECT_EQ(fs.read(fd, bytes, sizeof bytes), 2);
  EXPECT_EQ(fs.read(fd, bytes, sizeof bytes), 0);
  EXPECT_EQ(fs.close(fd), 0);
}

struct RefusedTarget {
  const char* name;
  // A value other than 0 makes the test create the target with old content first. With 0 nothing
  // is created, and the path itself is the reason for the refusal.
  DWORD attributes;  // of an existing target; 0 for none
  const char* target;
  int code;
};

class WindowsRefusals : public WindowsFileSystem,
                        public ::testing::WithParamInterface<RefusedTarget> {};

TEST_P(WindowsRefusals, GiveWindowsOwnCodes) {
  const RefusedTarget& row = GetParam();
  writeFile("source.asm", "x\n");
  if (row.attributes != 0) {
    writeFile(row.target, "old\r\n");
    ASSERT_TRUE(SetFileAttributesW(widePath(row.target).c_str(), row.attributes));
    // Only the read-only row is probed. Hidden and system files can be opened for writing with
    // OPEN_EXISTING, so probing them would skip their rows on every host.
    if (row.attributes == FILE_ATTRIBUTE_READONLY) {
      const HANDLE probe = openElsewhere(row.target, GENERIC_WRITE, FILE_SHARE_READ);
      if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        SetFileAttributesW(widePath(row.target).c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this host lets the file be written (Wine run as root takes the "
                        "read-only attribute for a mode bit, which root passes)";
      }
    }
  }
  const Outcome outcome = [&] {
    try {
      return convert(Remover::A51, utf8Path("source.asm"), utf8Path(row.target), Options{});
    } catch (const EInOutError& e) {
      Outcome failed;
      failed.result = RunResult::Done;
      EXPECT_EQ(e.code(), row.code) << row.target;
      return failed;
    }
  }();
  (void)outcome;
  if (row.attributes != 0) {
    EXPECT_EQ(readFile(row.target), "old\r\n") << "a refused target keeps its bytes";
    // Windows does not delete a read-only file, so the attributes go back to normal before the
    // folder is cleaned up.
    SetFileAttributesW(widePath(row.target).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// 5 is ERROR_ACCESS_DENIED, 3 is ERROR_PATH_NOT_FOUND and 123 is ERROR_INVALID_NAME. The byte 0xff
// never occurs in UTF-8, so that name has no UTF-16 form to pass to Windows.
INSTANTIATE_TEST_SUITE_P(
    Targets, WindowsRefusals,
    ::testing::Values(RefusedTarget{"read_only", FILE_ATTRIBUTE_READONLY, "ro.txt", 5},
                      RefusedTarget{"hidden", FILE_ATTRIBUTE_HIDDEN, "hidden.txt", 5},
                      RefusedTarget{"system", FILE_ATTRIBUTE_SYSTEM, "system.txt", 5},
                      RefusedTarget{"missing_folder", 0, "no-folder\\t.txt", 3},
                      RefusedTarget{"invalid_utf8", 0, "bad\xff.txt", 123}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing last part gives 2, a missing folder before it gives 3. A folder given as the source
// gives 5, as CreateFile denies a plain open of a directory. One reader serves all three attempts.
TEST_F(WindowsFileSystem, MissingSourceAndFolderSource) {
  LineReader reader;
  EXPECT_EQ(codeOf([&] { reader.open(utf8Path("missing.asm")); }), 2);
  EXPECT_EQ(codeOf([&] { reader.open(utf8Path("no-folder\\missing.asm")); }), 3);
  EXPECT_EQ(codeOf([&] { reader.open(utf8Of(dir_.wstring())); }), 5);
}

}  // namespace
}  // namespace mcuclean
