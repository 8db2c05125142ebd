// mcuclean-cli under process limits and with a FIFO as its own target: each
// must end in a reported file error, never a crash, a silent death or a hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_folder.h"

namespace {

struct Finished {
  int exitCode;  // -1 when killed by a signal
  std::string err;
};

class CliLimits : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs `script` with sh in the test's folder, $CLI naming mcuclean-cli;
  // standard error is captured.
  Finished shell(const std::string& script) const {
    const std::string command = "cd '" + dir_.string() + "' && CLI='" MCUCLEAN_CLI "' sh -c '" +
                                script + "' 2>'" + path(".stderr") + "' </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, mcuclean::test::slurp(path(".stderr"))};
  }

  mcuclean::test::TestFolder folder_{"mcuclean-limits"};
  const std::filesystem::path dir_ = folder_.path();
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
  const std::string target = mcuclean::test::slurp(path("fx.out"));
  ASSERT_FALSE(target.empty());
  std::string expected;
  while (expected.size() < target.size()) expected += "MOV A,#1 \r\n";
  EXPECT_EQ(target, expected.substr(0, target.size()));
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
