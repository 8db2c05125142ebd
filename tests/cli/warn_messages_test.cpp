// Where the warnings of a single-file run go: all of them, in line order,
// before the run's last message, also when the run fails or is interrupted.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "run_cli.h"
#include "test_folder.h"

namespace {

using mcuclean::test::slurp;

constexpr const char* kQuotedSemicolon = "CJNE A,#';',NEXT\n";

class WarnMessages : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // The warnings of the first `lines` lines of a source of quoted ';' lines.
  std::string warningsOf(size_t lines, const std::string& source) const {
    std::string expected;
    for (size_t i = 1; i <= lines; ++i)
      expected += source + ":" + std::to_string(i) +
                  ":10: warning: ';' inside a quoted string cuts the line here\n";
    return expected;
  }

  mcuclean::test::TestFolder folder_{"mcuclean-warn-messages-test"};
  const std::filesystem::path dir_ = folder_.path();
};

// Far more warnings than one buffer holds, then a full disk.
TEST_F(WarnMessages, AllComeBeforeTheFailure) {
  const size_t lines = 3000;
  std::string bytes;
  for (size_t i = 0; i < lines; ++i) bytes += kQuotedSemicolon;
  std::ofstream(path("main.asm"), std::ios::binary) << bytes;
  const int status = mcuclean::test::runCli({"--warn", "--a51", path("main.asm"), "/dev/full"},
                                            "/dev/null", path("err"));
  EXPECT_EQ(status, 2);
  // The lines read before the write failed are reported, in order, whole.
  const std::string err = slurp(path("err"));
  const size_t reported = std::count(err.begin(), err.end(), '\n') - 1;
  EXPECT_GT(reported, lines / 2);
  EXPECT_TRUE(err == warningsOf(reported, path("main.asm")) + "I/O error 112.\n")
      << err.substr(0, 300);
}

// A run reading a FIFO into a terminal: once its output shows that every line
// fed so far is done, it waits for more, and a signal comes.
class InterruptedWarnRun : public WarnMessages {
 protected:
  void SetUp() override {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0)
      GTEST_SKIP() << "no pseudo-terminal to write the target to";
    ASSERT_EQ(::mkfifo(path("main.asm").c_str(), 0600), 0);
  }
  void TearDown() override {
    if (terminal_ >= 0) ::close(terminal_);
  }

  // Starts the run and feeds it `lines` lines; returns once their output
  // has come through the terminal.
  void startAndFeed(size_t lines) {
    pid_ = mcuclean::test::startCli(
        {"--warn", "--a51", path("main.asm"), ::ptsname(terminal_)},
        [&](posix_spawn_file_actions_t* actions) {
          posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
          posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
          posix_spawn_file_actions_addopen(actions, 2, path("err").c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
        });
    ASSERT_GT(pid_, 0);
    feed_ = ::open(path("main.asm").c_str(), O_WRONLY);
    ASSERT_GE(feed_, 0);
    std::string bytes;
    for (size_t i = 0; i < lines; ++i) bytes += kQuotedSemicolon;
    ASSERT_EQ(::write(feed_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    size_t seen = 0;
    char buffer[4096];
    while (seen < lines) {
      const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
      ASSERT_GT(got, 0);
      for (ssize_t i = 0; i < got; ++i) seen += buffer[i] == '\n';
    }
  }

  int terminal_ = -1;
  int feed_ = -1;
  pid_t pid_ = -1;
};

TEST_F(InterruptedWarnRun, WritesEveryWarningAndEndsBySignal) {
  startAndFeed(500);
  ::kill(pid_, SIGINT);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(feed_);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(slurp(path("err")) == warningsOf(500, path("main.asm")))
      << slurp(path("err")).substr(0, 300);
}

// A signal the caller has the run ignore stays ignored.
TEST_F(InterruptedWarnRun, IgnoredSignalIsIgnored) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &previous);
  startAndFeed(10);
  ::sigaction(SIGINT, &previous, nullptr);
  ::kill(pid_, SIGINT);
  ::close(feed_);
  EXPECT_EQ(mcuclean::test::exitStatusOf(pid_), 0);
  EXPECT_EQ(slurp(path("err")),
            warningsOf(10, path("main.asm")) + "文件的注解已清除干净，并已保存好\n");
}

}  // namespace
