#include "strip/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <tuple>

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

// How the file reaches the reader: read in this thread in reads of at most
// `bytesPerRead` bytes (0: as many as asked), or read ahead on a second one
// in chunks of `chunk` bytes.
struct ReadMode {
  const char* name;
  size_t readAheadFrom;
  size_t chunk;
  size_t bytesPerRead;
};

constexpr size_t kNever = static_cast<size_t>(-1);
const ReadMode kReadModes[] = {{"direct", kNever, 0, 0},
                               {"direct_pipe_like", kNever, 0, 3},
                               {"ahead", 0, LineReader::kReadAheadChunk, 0},
                               {"ahead_short_reads", 0, LineReader::kReadAheadChunk, 5},
                               {"ahead_chunks_4093", 0, 4093, 0},
                               {"ahead_chunks_1", 0, 1, 0}};

class LineReaderCuts : public TempDirTest,
                       public ::testing::WithParamInterface<std::tuple<ReadCase, ReadMode>> {};

TEST_P(LineReaderCuts, FileIntoLines) {
  const auto& [read, mode] = GetParam();
  // A few bytes per read or per chunk cost a call or a hand-over each: small
  // files only.
  if ((mode.bytesPerRead == 3 || mode.chunk == 1) && read.bytes.size() > 20000)
    GTEST_SKIP() << "too large for " << mode.name;
  writeFile("source.asm", read.bytes);
  FaultyFileSystem fs;
  fs.shortReads(mode.bytesPerRead);
  LineReader reader(fs, mode.readAheadFrom, mode.chunk);
  reader.open(path("source.asm"));
  const Lines lines = readAllLines(reader);
  EXPECT_EQ(lines, read.lines) << escaped(read.bytes) << " gave " << describe(lines);
  reader.close();
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Bytes, LineReaderCuts,
    ::testing::Combine(
        ::testing::Values(
            ReadCase{"empty", "", {}}, ReadCase{"no_line_end", "abc", {"abc"}},
            ReadCase{"crlf", "abc\r\n", {"abc"}}, ReadCase{"lf", "abc\n", {"abc"}},
            ReadCase{"two_crlf", "abc\r\n\r\n", {"abc", ""}}, ReadCase{"lone_crlf", "\r\n", {""}},
            ReadCase{"two_lf", "\n\n", {"", ""}}, ReadCase{"inner_cr", "ab\rcd\r\n", {"abcd"}},
            ReadCase{"trailing_cr", "ab\r", {"ab"}}, ReadCase{"lf_cr", "ab\n\r", {"ab", ""}},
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
            // The reader's first buffer, or a chunk, filled to its last byte
            // by a last line without LF: the space behind it still finds room.
            ReadCase{"last_line_fills_the_buffer",
                     std::string(256 * 1024 - 4, 'w') + "\nend",
                     {std::string(256 * 1024 - 4, 'w'), "end"}},
            ReadCase{"last_piece_fills_a_chunk", std::string(4093, 'v'), {std::string(4093, 'v')}},
            ReadCase{"ctrl_z_past_first_buffer",
                     std::string(300000, 'q') + "\n" + "r\x1as\n",
                     {std::string(300000, 'q'), "r"}},
            ReadCase{"ctrl_z_then_a_further_read",
                     "ab\ncd\x1a" + std::string(8000, 'e') + "\nf\n",
                     {"ab", "cd"}},
            ReadCase{"crlf_in_many_pieces", "a\r\n\r\r\nbc\r\r\n\nd\r", {"a", "", "bc", "", "d"}},
            ReadCase{"long_line_then_short_ones",
                     std::string(100000, 'k') + "\r\nm\r\n" + std::string(70000, 'n') + "\nend",
                     {std::string(100000, 'k'), "m", std::string(70000, 'n'), "end"}}),
        ::testing::ValuesIn(kReadModes)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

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
  // Read ahead in chunks of 1 MiB, the failure comes after the chunk's first
  // read, which must be handed on before it.
  const ReadMode modes[] = {{"direct", kNever, 0, 0},
                            {"ahead", 0, LineReader::kReadAheadChunk, 0},
                            {"ahead_failing_inside_a_chunk", 0, 1 << 20, 256 * 1024}};
  for (const ReadMode& mode : modes) {
    SCOPED_TRACE(mode.name);
    FaultyFileSystem fs;
    fs.failReadAfter(1, EIO);
    fs.shortReads(mode.bytesPerRead);
    LineReader reader(fs, mode.readAheadFrom, mode.chunk);
    reader.open(path("source.asm"));
    const LineBatch batch = reader.readLines();
    EXPECT_EQ(batch.wholeLines, "one\r\n");
    EXPECT_EQ(batch.lastLine, "two");
    EXPECT_EQ(codeOf([&] { reader.readLines(); }), 1117);
    EXPECT_FALSE(reader.readLines().hasLines);
    reader.close();
  }
}

TEST_F(LineReaderOpen, ExceptionInAReadAheadArrivesAtItsPlaceInTheInput) {
  writeFile("source.asm", "a\nb\n");
  FaultyFileSystem fs;
  fs.runOutOfMemoryOnRead();
  LineReader reader(fs, 0);
  reader.open(path("source.asm"));
  EXPECT_THROW(reader.readLines(), std::bad_alloc);
  EXPECT_FALSE(reader.readLines().hasLines);
}

TEST_F(LineReaderOpen, ReaderLeftHalfWayStopsReadingAhead) {
  // Far more than the read-ahead holds: its thread waits for room when the
  // reader is closed, or destroyed, after the first lines.
  writeFile("source.asm", std::string(2 << 20, 'x') + "\n" + std::string(2 << 20, 'y') + "\n");
  {
    LineReader reader(hostFileSystem(), 0);
    reader.open(path("source.asm"));
    EXPECT_EQ(reader.readLines().lastLine.size(), size_t{2 << 20});
    reader.close();
    EXPECT_FALSE(reader.readLines().hasLines);
  }
  LineReader reader(hostFileSystem(), 0);
  reader.open(path("source.asm"));
  EXPECT_TRUE(reader.readLines().hasLines);
}

// A pipe opened by its name under /proc.
#ifndef _WIN32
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
#else
TEST_F(LineReaderOpen, PipesOpenedByName) {
  GTEST_SKIP() << "a pipe's end has a name under /proc only on Linux; "
                  "file_system_windows_test.cpp reads an anonymous pipe";
}
#endif

}  // namespace
}  // namespace mcuclean
