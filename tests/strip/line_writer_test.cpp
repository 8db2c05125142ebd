/*
 * Drives a LineWriter through open, writeLine and close, then reads the target back and compares
 * it byte for byte. Targets are files in a temporary folder, POSIX devices, or a FaultyFileSystem
 * told beforehand which call is to fail. codeOf turns a thrown failure into a number to compare.
 * Because lines may be held back or written by a second thread, a failed write can surface in a
 * later writeLine, in throwEarlierFailure or in close, so the tests also pin down where it is
 * reported and that it is reported once.
 */
#include "strip/line_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#endif

#include <cerrno>
#include <filesystem>

#include "strip/io_error.h"
#include "strip/line_reader.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::codeOf;
using testing::escaped;
using testing::FaultyFileSystem;
using testing::readWholeFile;
using testing::TempDirTest;
using namespace std::string_literals;

class LineWriterTest : public TempDirTest {
 protected:
  // Reads back only after close(), since lines may still be held until then. Repeated calls in one
  // test reuse the same target, so they also rely on open() dropping what the call before wrote.
  std::string written(const std::vector<std::string>& lines) {
    LineWriter writer;
    writer.open(path("target.txt"));
    for (const std::string& line : lines) writer.writeLine(line);
    writer.close();
    return readFile("target.txt");
  }
};

TEST_F(LineWriterTest, EndsEveryLineWithCrLf) {
  EXPECT_EQ(written({}), "");
  EXPECT_EQ(written({"abc"}), "abc\r\n");
  EXPECT_EQ(written({"", "x"}), "\r\nx\r\n");
  // The s suffix keeps the byte behind the NUL; a plain C string would end at "a".
  EXPECT_EQ(written({"a\0b"s}), "a\0b\r\n"s);
  // Lines longer than a block go out from where they lie, in order with the rest.
  const std::string longLine(700000, 'L');
  EXPECT_EQ(written({"a", longLine, "b"}), "a\r\n" + longLine + "\r\nb\r\n");
}

TEST_F(LineWriterTest, ManyLinesArriveWholeAndInOrder) {
  std::vector<std::string> lines;
  std::string expected;
  // The number in each line makes a lost, doubled or swapped line show. With CR LF they add up to
  // 2,488,890 bytes, far more than one block.
  for (int i = 0; i < 200000; ++i) {
    lines.push_back("line " + std::to_string(i));
    expected += lines.back() + "\r\n";
  }
  EXPECT_EQ(written(lines), expected);
}

TEST_F(LineWriterTest, OpeningEmptiesAnExistingFileEvenWithoutLines) {
  writeFile("target.txt", "old content that is longer\r\n");
  EXPECT_EQ(written({}), "");
}

TEST_F(LineWriterTest, RefusesTheOpenSourceByPathHardLinkAndSymbolicLink) {
  writeFile("source.asm", "keep me\r\n");
  std::filesystem::create_hard_link(path("source.asm"), path("hard.txt"));
  std::vector<const char*> targets = {"source.asm", "hard.txt"};
  // A symbolic link is tried only where the system lets the test make one.
  if (testing::symbolicLinkMade(path("source.asm"), path("soft.txt"))) targets.push_back("soft.txt");
  for (const char* target : targets) {
    // The reader stays open during the attempt, so its identity is that of the open file,
    // whichever name the writer is given.
    LineReader reader;
    reader.open(path("source.asm"));
    LineWriter writer;
    EXPECT_EQ(codeOf([&] { writer.open(path(target), reader.identity()); }), 32) << target;
    EXPECT_FALSE(writer.isOpen()) << target;
    // Unchanged content shows that the refusal comes before open() empties the target.
    EXPECT_EQ(readFile("source.asm"), "keep me\r\n") << target;
  }
}

TEST_F(LineWriterTest, RefusesAFileReadElsewhereEvenWithoutTheSameFileCheck) {
  writeFile("source.asm", "keep me\r\n");
  LineReader reader;
  reader.open(path("source.asm"));
  LineWriter writer;
  // Not told which source it is: the lock alone decides.
  EXPECT_EQ(codeOf([&] { writer.open(path("source.asm")); }), 32);
  EXPECT_EQ(readFile("source.asm"), "keep me\r\n");
}

TEST_F(LineWriterTest, MissingFolderAndFolderTarget) {
  LineWriter writer;
  EXPECT_EQ(codeOf([&] { writer.open(path("no-folder/target.txt")); }), 3);
  // The same writer is used again after a failed open, which must leave it closed and ready for
  // another.
  EXPECT_EQ(codeOf([&] { writer.open(dir_.string()); }), 5);
  EXPECT_FALSE(writer.isOpen());
}

TEST_F(LineWriterTest, ReadOnlyTargetThroughTheSeamIsAccessDenied) {
  FaultyFileSystem fs;
  fs.refuseOpen("target.txt", EACCES);
  LineWriter writer(fs);
  EXPECT_EQ(codeOf([&] { writer.open(path("target.txt")); }), 5);
}

// Devices by their POSIX names, a pseudo-terminal and a socket.
#ifndef _WIN32
TEST_F(LineWriterTest, FullDeviceReportsDiskFullAtOnce) {
  LineWriter writer;
  // Linux lets /dev/full be opened and fails writes to it with ENOSPC, so no disk has to be
  // filled.
  writer.open("/dev/full");
  // A character device gets each line at its end, so the failure shows at once.
  EXPECT_EQ(codeOf([&] { writer.writeLine("x"); }), 112);
  EXPECT_NO_THROW(writer.close()) << "nothing more is written after a failed write";
  EXPECT_FALSE(writer.isOpen());
}

TEST_F(LineWriterTest, RefusesACharacterDeviceThatIsTheOpenSource) {
  LineReader reader;
  reader.open("/dev/null");
  LineWriter writer;
  EXPECT_EQ(codeOf([&] { writer.open("/dev/null", reader.identity()); }), 32);
  // Without the identity the same device opens although the reader still holds it, unlike the
  // regular file above, where the lock alone refuses.
  EXPECT_NO_THROW(writer.open("/dev/null"));
}

TEST_F(LineWriterTest, NullDeviceIsAccepted) {
  LineWriter writer;
  writer.open("/dev/null");
  writer.writeLine("x");
  EXPECT_NO_THROW(writer.close());
}

TEST_F(LineWriterTest, CharacterDeviceGetsEachLineAtItsEnd) {
  // A pseudo-terminal stands in for a console.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can be opened by name only after grantpt and unlockpt.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  LineWriter writer;
  writer.open(::ptsname(master));
  writer.writeLine("hello");
  char got[64] = {};
  // Read before close(): a line held back until then would leave this call blocking. Only the
  // first five bytes are compared, because a terminal may change the line end on output.
  const ssize_t n = ::read(master, got, sizeof got);
  EXPECT_GT(n, 0);
  EXPECT_EQ(std::string(got, 5), "hello");
  writer.close();
  ::close(master);
}

TEST_F(LineWriterTest, SocketIsRefusedAsNotWritable) {
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = path("sock");
  // Strictly less, so that the zeroed address keeps a NUL behind the copied path.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // bind() creates the socket's name in the folder, which gives the writer something to open.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  LineWriter writer;
  EXPECT_EQ(codeOf([&] { writer.open(socketPath); }), 105);
  ::close(sock);
}
#else
TEST_F(LineWriterTest, PosixDevicesAndSockets) {
  GTEST_SKIP() << "/dev/full, /dev/null, pseudo-terminals and AF_UNIX sockets are POSIX's; "
                  "file_system_windows_test.cpp holds the Windows forms";
}
#endif

// Lines enough to fill several blocks are written behind by a second thread;
// a few are written at close().
const int kLineCounts[] = {1000, 60000};

TEST_F(LineWriterTest, ShortWritesAreContinued) {
  for (const int count : kLineCounts) {
    SCOPED_TRACE(std::to_string(count) + " lines");
    FaultyFileSystem fs;
    fs.shortWrites(7);
    LineWriter writer(fs);
    writer.open(path("target.txt"));
    std::string expected;
    for (int i = 0; i < count; ++i) {
      writer.writeLine("line " + std::to_string(i));
      expected += "line " + std::to_string(i) + "\r\n";
    }
    writer.close();
    // Compared inside EXPECT_TRUE so that a mismatch does not print both texts, some 700,000 bytes
    // at the larger count.
    EXPECT_TRUE(readFile("target.txt") == expected);
  }
}

TEST_F(LineWriterTest, FailedWriteIsReportedAndNothingIsWrittenAfterIt) {
  // 300 bytes fail in the first block, 300000 in the second, after one
  // written behind in full.
  for (const size_t budget : {size_t{300}, size_t{300000}}) {
    SCOPED_TRACE(std::to_string(budget) + " bytes written");
    FaultyFileSystem fs;
    fs.failWritesAfter(budget, ENOSPC);
    LineWriter writer(fs);
    writer.open(path("target.txt"));
    std::string line(99, 'x');  // 101 bytes with CR LF
    // The failure may come from a later writeLine or from close(), so both run under one codeOf.
    // The 1,010,000 bytes offered exceed either budget.
    const int code = codeOf([&] {
      for (int i = 0; i < 10000; ++i) writer.writeLine(line);
      writer.close();
    });
    EXPECT_EQ(code, 112);
    // If writeLine threw, the close() above was skipped and this is the first one; it must not
    // report the failure again.
    EXPECT_NO_THROW(writer.close());
    const std::string target = readFile("target.txt");
    EXPECT_EQ(target.size(), budget);
    EXPECT_EQ(target.substr(0, 101), line + "\r\n") << escaped(target.substr(0, 101));
    // The last line written whole. For 300 bytes, 300 % 101 is 98, so it starts at 300 - 98 - 101
    // = 101, the second line.
    EXPECT_EQ(target.substr(budget - budget % 101 - 101, 101), line + "\r\n");
    EXPECT_FALSE(writer.isOpen());
  }
}

TEST_F(LineWriterTest, FailureWrittenBehindIsThrownBeforeALaterFailureOfTheCaller) {
  FaultyFileSystem fs;
  fs.failWritesAfter(0, ENOSPC);
  LineWriter writer(fs);
  writer.open(path("target.txt"));
  // One full block passes to the thread, whose write fails while this one
  // goes on.
  const std::string line(1000, 'x');
  // Not wrapped in codeOf: these calls must not throw, so that the failure is still waiting for
  // throwEarlierFailure below.
  for (int i = 0; i < 300; ++i) writer.writeLine(line);
  EXPECT_EQ(codeOf([&] { writer.throwEarlierFailure(); }), 112);
  EXPECT_NO_THROW(writer.throwEarlierFailure()) << "reported once";
  EXPECT_NO_THROW(writer.close());
  // Lines still held when the write failed must not reach the file at close() either.
  EXPECT_EQ(readFile("target.txt"), "");
}

TEST_F(LineWriterTest, NoEarlierFailureLetsTheCallerReportItsOwn) {
  LineWriter writer;
  EXPECT_NO_THROW(writer.throwEarlierFailure()) << "never opened";
  writer.open(path("target.txt"));
  const std::string line(1000, 'x');
  for (int i = 0; i < 300; ++i) writer.writeLine(line);
  // Asking halfway must not disturb lines still to be written: the full 300,600 bytes are expected
  // after close().
  EXPECT_NO_THROW(writer.throwEarlierFailure());
  writer.close();
  EXPECT_EQ(readFile("target.txt").size(), 300u * 1002);
}

TEST_F(LineWriterTest, FailingCloseIsReported) {
  FaultyFileSystem fs;
  fs.failClose(EIO);
  LineWriter writer(fs);
  writer.open(path("target.txt"));
  writer.writeLine("x");
  EXPECT_EQ(codeOf([&] { writer.close(); }), 1117);
  // A failed close still leaves the writer closed, and the line had reached the file before it.
  EXPECT_FALSE(writer.isOpen());
  EXPECT_EQ(readFile("target.txt"), "x\r\n");
}

TEST_F(LineWriterTest, CloseFailingAfterADiskFullWriteStillReportsDiskFull) {
  FaultyFileSystem fs;
  fs.failWritesAfter(0, ENOSPC);
  fs.failClose(EIO);
  LineWriter writer(fs);
  writer.open(path("target.txt"));
  // So short a line is held until close(), where the write and the closing both fail; the write's
  // 112 must win over the 1117 that the failing close gives alone.
  writer.writeLine("x");
  EXPECT_EQ(codeOf([&] { writer.close(); }), 112);
}

TEST_F(LineWriterTest, DestructorPassesBufferedLinesOnWhenAFailureElsewhereUnwinds) {
  for (const int count : kLineCounts) {
    SCOPED_TRACE(std::to_string(count) + " lines");
    std::string expected;
    {
      // Leaves the scope without close(), so the destructor alone has to write what is still held,
      // and finish what the second thread has begun at the larger count.
      LineWriter writer;
      writer.open(path("target.txt"));
      for (int i = 0; i < count; ++i) {
        writer.writeLine("kept " + std::to_string(i));
        expected += "kept " + std::to_string(i) + "\r\n";
      }
    }
    EXPECT_TRUE(readFile("target.txt") == expected);
  }
}

}  // namespace
}  // namespace mcuclean
