// The buffer that a single-file run's warnings and the tree form's messages
// gather in: what reaches the stream, and when; and the lines a stop writes
// out before it ends the run.
#include "run_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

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

// Once a stop has written the lines out to end the process, the run's threads
// write nothing more: a write under way when the process ends would leave a
// piece of a line behind the last whole one. The process would end here; a
// child stands in for it.
TEST_F(MessageFile, NoLineIsWrittenOnceAStopEndsTheProcess) {
  EXPECT_EXIT(
      {
        RunMessages* messages = new RunMessages(stream_, 10);  // the end never destroys it
        messages->line("first");
        RunMessages::endWithLivingWrittenOut();
        std::mutex mutex;
        std::condition_variable lineDone;
        bool done = false;
        std::thread([&] {
          messages->line("a line longer than the buffer");
          std::lock_guard lock(mutex);
          done = true;
          lineDone.notify_one();
        }).detach();
        std::unique_lock lock(mutex);
        lineDone.wait_for(lock, std::chrono::milliseconds(300), [&] { return done; });
        std::_Exit(!done && onDisk() == "first\n" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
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
