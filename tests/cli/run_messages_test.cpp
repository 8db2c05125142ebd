// The buffer that a single-file run's warnings and the tree form's messages
// gather in: what reaches the stream, and when; and the lines a stop writes
// out before it ends the run.
#include "run_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gathered_output.h"
#include "test_folder.h"

namespace {

using mcuclean::RunMessages;
using mcuclean::cli::GatheredOutput;

// A file for standard error, read back through the stream or from the disk.
class MessageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    stream_ = std::fopen(path_.string().c_str(), "w+b");
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    if (stream_) std::fclose(stream_);
  }

  // What has been handed to the stream so far.
  std::string written() {
    std::fflush(stream_);
    return onDisk();
  }
  // What has reached the file, without flushing the stream.
  std::string onDisk() const { return mcuclean::test::slurp(path_); }

  mcuclean::test::TestFolder folder_{"mcuclean-run-messages-test"};
  const std::filesystem::path path_ = folder_.path() / "stderr.txt";
  std::FILE* stream_ = nullptr;
};

TEST_F(MessageFile, PiecesWaitUntilTheNextDoesNotFit) {
  GatheredOutput out(stream_, 8);
  out.append("abc");
  out.append("defgh");  // eight bytes wait: the buffer is full, not over
  EXPECT_EQ(written(), "");
  out.append("i");
  EXPECT_EQ(written(), "abcdefgh");
  // What waits goes out first, then the large piece in a write of its own.
  out.append("larger than eight");
  EXPECT_EQ(written(), "abcdefghilarger than eight");
  out.append("\r\033[K");
  out.writeOut();
  EXPECT_EQ(written(), "abcdefghilarger than eight\r\033[K");
}

// A line goes out with its end: never the text in one write and the end in
// the next, where a stop between the two would cut it.
TEST_F(MessageFile, ALineNeverGoesOutWithoutItsEnd) {
  GatheredOutput out(stream_, 8);
  out.appendLine("abcdef");  // seven bytes wait
  out.appendLine("g");       // its text would fit, its end would not
  EXPECT_EQ(written(), "abcdef\n");
  out.appendLine("abcdefgh");  // nine bytes with its end: larger than the buffer
  EXPECT_EQ(written(), "abcdef\ng\nabcdefgh\n");
  out.appendLine("");
  EXPECT_EQ(written(), "abcdef\ng\nabcdefgh\n");
  out.writeOutAndFlush();
  EXPECT_EQ(onDisk(), "abcdef\ng\nabcdefgh\n\n");
}

TEST_F(MessageFile, AStopWritesOutTheLinesWaitingInOrder) {
  {
    RunMessages messages(stream_, 10);
    messages.line("first");
    messages.line("second");  // does not fit: "first" goes out
    EXPECT_EQ(written(), "first\n");
    // The process ends right after: the lines must be on the disk, not in
    // the stream's own buffer.
    RunMessages::writeOutLiving();
    EXPECT_EQ(onDisk(), "first\nsecond\n");
    messages.line("a line longer than the buffer");
    messages.line("last");
    EXPECT_EQ(written(), "first\nsecond\na line longer than the buffer\n");
  }
  EXPECT_EQ(written(), "first\nsecond\na line longer than the buffer\nlast\n");
  // Once it has gone, a stop finds nothing to write.
  RunMessages::writeOutLiving();
  EXPECT_EQ(written(), "first\nsecond\na line longer than the buffer\nlast\n");
}

// Where nothing writes the lines out before a stop ends the run, none waits.
TEST_F(MessageFile, WithoutABufferEachLineGoesOutAtOnce) {
  RunMessages messages(stream_, 0);
  messages.line("first");
  EXPECT_EQ(written(), "first\n");
  messages.line("");
  EXPECT_EQ(written(), "first\n\n");
}

}  // namespace
