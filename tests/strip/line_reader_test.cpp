#include "strip/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "raw_lines.h"
#include "strip/io_error.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::codeOf;
using testing::escaped;
using testing::FaultyFileSystem;
using testing::TempDirTest;
using Lines = std::vector<std::string>;

// Every line the reader delivers: the whole lines of each batch split at LF
// with every CR dropped, then the batch's last line as it comes.
Lines readAllLines(LineReader& reader) {
  Lines lines;
  for (LineBatch batch = reader.readLines(); batch.hasLines; batch = reader.readLines()) {
    for (const testing::RawLine& line : testing::rawLinesOf(batch.wholeLines)) {
      EXPECT_EQ(line.raw.back(), '\n') << "a whole line without LF";
      lines.push_back(line.line);
    }
    lines.emplace_back(batch.lastLine);
    EXPECT_EQ(batch.extendedLastLine, std::string(batch.lastLine) + " ");
  }
  return lines;
}

std::string describe(const Lines& lines) {
  std::string text = "[";
  for (const std::string& line : lines) text += escaped(line) + " ";
  return text + "]";
}

struct ReadCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

class LineReaderCuts : public TempDirTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LineReaderCuts, FileIntoLines) {
  writeFile("source.asm", GetParam().bytes);
  LineReader reader;
  reader.open(path("source.asm"));
  const Lines lines = readAllLines(reader);
  EXPECT_EQ(lines, GetParam().lines) << escaped(GetParam().bytes) << " gave " << describe(lines);
  reader.close();
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Bytes, LineReaderCuts,
    ::testing::Values(ReadCase{"empty", "", {}}, ReadCase{"no_line_end", "abc", {"abc"}},
                      ReadCase{"crlf", "abc\r\n", {"abc"}}, ReadCase{"lf", "abc\n", {"abc"}},
                      ReadCase{"two_crlf", "abc\r\n\r\n", {"abc", ""}},
                      ReadCase{"lone_crlf", "\r\n", {""}}, ReadCase{"two_lf", "\n\n", {"", ""}},
                      ReadCase{"inner_cr", "ab\rcd\r\n", {"abcd"}},
                      ReadCase{"trailing_cr", "ab\r", {"ab"}},
                      ReadCase{"lf_cr", "ab\n\r", {"ab", ""}},
                      ReadCase{"cr_cr_lf", "ab\r\r\ncd", {"ab", "cd"}},
                      ReadCase{"ctrl_z_first",
                               "\x1a"
                               "abc\r\n",
                               {}},
                      ReadCase{"ctrl_z_inside",
                               "ab\x1a"
                               "cd\nef",
                               {"ab"}},
                      ReadCase{"ctrl_z_after_line", "ab\r\n\x1a", {"ab"}},
                      ReadCase{"nul_kept", "a\0b\r\n"s, {"a\0b"s}},
                      ReadCase{"long_line", std::string(10000, 'x'), {std::string(10000, 'x')}},
                      ReadCase{"line_longer_than_buffer",
                               std::string(700000, 'y') + "\r\nz",
                               {std::string(700000, 'y'), "z"}},
                      // The reader's first buffer, filled to its last byte
                      // by a last line without LF: the space behind it
                      // still finds room.
                      ReadCase{"last_line_fills_the_buffer",
                               std::string(256 * 1024 - 4, 'w') + "\nend",
                               {std::string(256 * 1024 - 4, 'w'), "end"}},
                      ReadCase{"ctrl_z_past_first_buffer",
                               std::string(300000, 'q') + "\n" + "r\x1as\n",
                               {std::string(300000, 'q'), "r"}}),
    [](const auto& info) { return std::string(info.param.name); });

class LineReaderOpen : public TempDirTest {};

TEST_F(LineReaderOpen, MissingFileAndMissingFolderGiveTheirCodes) {
  LineReader reader;
  EXPECT_EQ(codeOf([&] { reader.open(path("missing.asm")); }), 2);
  EXPECT_FALSE(reader.isOpen());
  EXPECT_FALSE(reader.readLines().hasLines);
  EXPECT_EQ(codeOf([&] { reader.open(path("no-folder/missing.asm")); }), 3);
}

TEST_F(LineReaderOpen, RefusesAFolderAtOnce) {
  LineReader reader;
  EXPECT_EQ(codeOf([&] { reader.open(dir_.string()); }), 5);
  EXPECT_FALSE(reader.isOpen());
}

TEST_F(LineReaderOpen, AccessDeniedThroughTheSeam) {
  writeFile("secret.asm", "x\n");
  FaultyFileSystem fs;
  fs.refuseOpen("secret.asm", EACCES);
  LineReader reader(fs);
  EXPECT_EQ(codeOf([&] { reader.open(path("secret.asm")); }), 5);
}

TEST_F(LineReaderOpen, SourceLockedForWritingElsewhereIsASharingViolation) {
  writeFile("busy.asm", "x\n");
  const int other = ::open(path("busy.asm").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(hostFileSystem().lockWholeFile(other, F_WRLCK), 0);
  LineReader reader;
  EXPECT_EQ(codeOf([&] { reader.open(path("busy.asm")); }), 32);
  EXPECT_FALSE(reader.isOpen());
  ::close(other);
}

TEST_F(LineReaderOpen, ReadFailureHalfWayEndsInputAndKeepsTheBrokenLineBack) {
  // The first read delivers whole lines and the start of a third; the second fails.
  writeFile("source.asm", "one\r\ntwo\r\nthr" + std::string(300000, 'e') + "\r\n");
  FaultyFileSystem fs;
  fs.failReadAfter(1, EIO);
  LineReader reader(fs);
  reader.open(path("source.asm"));
  const LineBatch batch = reader.readLines();
  EXPECT_EQ(batch.wholeLines, "one\r\n");
  EXPECT_EQ(batch.lastLine, "two");
  EXPECT_EQ(codeOf([&] { reader.readLines(); }), 1117);
  EXPECT_FALSE(reader.readLines().hasLines);
}

TEST_F(LineReaderOpen, PipeHandsOnALineWithoutWaitingForMore) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string readEnd = "/proc/self/fd/" + std::to_string(fds[0]);
  ASSERT_EQ(::write(fds[1], "a;b\r\nc", 6), 6);
  LineReader reader;
  reader.open(readEnd);
  // The writing end is still open: a reader that waited to fill its buffer would block here.
  LineBatch batch = reader.readLines();
  EXPECT_EQ(batch.wholeLines, "");
  EXPECT_EQ(batch.lastLine, "a;b");
  ::close(fds[1]);
  batch = reader.readLines();
  EXPECT_EQ(batch.lastLine, "c");
  EXPECT_FALSE(reader.readLines().hasLines);
  ::close(fds[0]);
}

TEST_F(LineReaderOpen, CtrlZEndsTheInputThoughALaterReadBringsMore) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string readEnd = "/proc/self/fd/" + std::to_string(fds[0]);
  ASSERT_EQ(::write(fds[1], "a\n\x1a", 3), 3);
  LineReader reader;
  reader.open(readEnd);
  EXPECT_EQ(reader.readLines().lastLine, "a");
  // Bytes that come after the Ctrl-Z, in a read of their own.
  ASSERT_EQ(::write(fds[1], "b\n", 2), 2);
  ::close(fds[1]);
  EXPECT_FALSE(reader.readLines().hasLines);
  ::close(fds[0]);
}

}  // namespace
}  // namespace mcuclean
