// mcuclean-cli under process limits and with a FIFO as its own target: each
// must end in a reported file error, never a crash, a silent death or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

struct Finished {
  int exitCode;  // -1 when killed by a signal
  std::string err;
};

class CliLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("mcuclean-limits-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `script` with sh in the test's folder, $CLI naming mcuclean-cli;
  // standard error is captured.
  Finished shell(const std::string& script) const {
    const std::string command = "cd '" + dir_.string() + "' && CLI='" MCUCLEAN_CLI "' sh -c '" +
                                script + "' 2>'" + path(".stderr") + "' </dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(path(".stderr"), std::ios::binary);
    std::ostringstream err;
    err << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.str()};
  }

  std::filesystem::path dir_;
};

struct LimitCase {
  const char* name;
  const char* script;
  const char* message;
};

class CliLimit : public CliLimits, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(CliLimit, EndsAsAFileErrorWithItsText) {
#ifdef MCUCLEAN_SANITIZED
  if (std::string(GetParam().script).find("ulimit -v") != std::string::npos)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const Finished finished = shell(GetParam().script);
  EXPECT_EQ(finished.exitCode, 2) << finished.err;
  EXPECT_EQ(finished.err, std::string(GetParam().message) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CliLimit,
    ::testing::Values(
        // The kernel would kill a process that writes past its file-size limit.
        LimitCase{"file_size",
                  "yes \"MOV A,#1 ; c\" | head -n 100000 >fx.asm; ulimit -f 100; "
                  "exec $CLI --a51 fx.asm fx.out",
                  "I/O error 31."},
        // An endless line from /dev/zero grows the reader's buffer until memory runs out.
        LimitCase{"address_space",
                  "ulimit -v 1000000; exec $CLI --any-suffix --a51 /dev/zero z.out",
                  "Out of memory."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliLimits, FileSizeLimitLeavesAGaplessBeginningOfTheTarget) {
  shell(
      "yes \"MOV A,#1 ; c\" | head -n 100000 >fx.asm; ulimit -f 100; exec $CLI --a51 fx.asm "
      "fx.out");
  std::ifstream in(path("fx.out"), std::ios::binary);
  std::ostringstream target;
  target << in.rdbuf();
  ASSERT_FALSE(target.str().empty());
  std::string expected;
  while (expected.size() < target.str().size()) expected += "MOV A,#1 \r\n";
  EXPECT_EQ(target.str(), expected.substr(0, target.str().size()));
}

TEST_F(CliLimits, FifoAsItsOwnTargetIsRefusedInsteadOfWaitingForItself) {
  ASSERT_EQ(::mkfifo(path("ff").c_str(), 0600), 0);
  // timeout ends a run that hangs with status 124.
  const Finished finished = shell(
      "printf \"a;b\\nc\\n\" >ff & timeout 20 $CLI --any-suffix --a51 ff ff; status=$?; "
      "wait; exit $status");
  EXPECT_EQ(finished.exitCode, 2);
  EXPECT_EQ(finished.err, "I/O error 32.\n");
}

}  // namespace
