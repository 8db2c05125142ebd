#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mcuclean_version.h"
#include "run_cli.h"

namespace {

using namespace std::string_literals;

const std::string kCompletion = "文件的注解已清除干净，并已保存好\n";
const std::string kFormat = "请打开文件，并设置好，保存文件路径或文件格式不支持。\n";
const std::string kPath = "请打开文件，并设置好，保存文件路径。\n";

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("mcuclean-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  // Runs mcuclean-cli with `args`, no input, standard output and error
  // captured, or sent to `outPath` / `errPath` when given (e.g. /dev/full).
  Outcome cli(std::vector<std::string> args, std::string outPath = "",
              std::string errPath = "") const {
    if (outPath.empty()) outPath = path(".stdout");
    if (errPath.empty()) errPath = path(".stderr");
    const int exitCode = mcuclean::test::runCli(std::move(args), outPath, errPath);
    Outcome outcome{exitCode, slurp(path(".stdout")), slurp(path(".stderr"))};
    std::filesystem::remove(path(".stdout"));
    std::filesystem::remove(path(".stderr"));
    return outcome;
  }

  std::filesystem::path dir_;
};

TEST_F(CliTest, ConvertsAndReportsCompletionOnStandardError) {
  writeFile("main.asm", "MOV A,#01H ; load\nNOP\n");
  const Outcome outcome = cli({"--a51", path("main.asm"), path("clean.txt")});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, kCompletion);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(slurp(path("clean.txt")), "MOV A,#01H \r\nNOP \r\n");
}

TEST_F(CliTest, DelphiRemover) {
  writeFile("unit.pas", "x := 1; // one\r\n");
  EXPECT_EQ(cli({"--delphi", path("unit.pas"), path("out")}).exitCode, 0);
  EXPECT_EQ(slurp(path("out")), "x := 1; \r\n");
}

TEST_F(CliTest, RefusalsExitWithOne) {
  writeFile("main.c", "x\n");
  writeFile("main.asm", "x\n");
  Outcome outcome = cli({"--a51", path("main.c"), path("out")});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, kFormat);
  outcome = cli({"--a51", path("main.asm"), ""});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, kPath);
  EXPECT_FALSE(std::filesystem::exists(path("out")));
}

TEST_F(CliTest, AnySuffixSkipsOnlyTheKindCheck) {
  writeFile("main.c", "a;b\n");
  EXPECT_EQ(cli({"--any-suffix", "--a51", path("main.c"), path("out")}).exitCode, 0);
  EXPECT_EQ(slurp(path("out")), "a\r\n");
  const Outcome outcome = cli({"--a51", "--any-suffix", path("main.c"), ""});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, kPath);
}

TEST_F(CliTest, FileErrorsExitWithTwoAndTheErrorBoxText) {
  writeFile("main.asm", "x\n");
  Outcome outcome = cli({"--a51", path("missing.asm"), path("out")});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "File not found.\n");
  outcome = cli({"--a51", path("main.asm"), path("main.asm")});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "I/O error 32.\n");
  EXPECT_EQ(slurp(path("main.asm")), "x\n");
  outcome = cli({"--a51", path("main.asm"), "/dev/full"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.err, "I/O error 112.\n");
}

TEST_F(CliTest, StandardOutputAsTargetHoldsOnlyTheLines) {
  writeFile("main.asm", "a;b\nc\n");
  const Outcome outcome = cli({"--a51", path("main.asm"), "/dev/stdout"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "a\r\nc \r\n");
}

TEST_F(CliTest, PathsStartingWithADashAfterDoubleDash) {
  writeFile("-odd.asm", "a;b\n");
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const Outcome outcome = cli({"--a51", "--", "-odd.asm", "-out"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(slurp(path("-out")), "a\r\n");
}

TEST_F(CliTest, HelpGoesToStandardOutput) {
  const Outcome outcome = cli({"--help"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_NE(outcome.out.find("usage: mcuclean-cli"), std::string::npos);
  EXPECT_EQ(outcome.err, "");
}

class CliUsage : public CliTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliUsage, WrongUsageExitsWith64) {
  const Outcome outcome = cli(GetParam());
  EXPECT_EQ(outcome.exitCode, 64);
  EXPECT_NE(outcome.err.find("usage:"), std::string::npos);
  EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--a51", "only-one"},
                      std::vector<std::string>{"a.asm", "b.txt"},
                      std::vector<std::string>{"--a51", "--delphi", "a.asm", "b.txt"},
                      std::vector<std::string>{"--a51", "--a51", "a.asm", "b.txt"},
                      std::vector<std::string>{"--pascal", "a.pas", "b.txt"},
                      std::vector<std::string>{"--a51", "a.asm", "b.txt", "c.txt"}));

TEST_F(CliTest, VersionGoesToStandardOutput) {
  const Outcome outcome = cli({"--version"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.out, "mcuclean-cli " MCUCLEAN_VERSION "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(CliTest, HelpDescribesBothForms) {
  const std::string help = cli({"--help"}).out;
  EXPECT_NE(help.find("--tree"), std::string::npos);
  EXPECT_NE(help.find("--map EXT=REMOVER"), std::string::npos);
  EXPECT_NE(help.find("--warn-error"), std::string::npos);
}

// The literal-aware mode and its warnings are the core's; here only that the
// flags reach a run that still converts and completes. The source holds no
// literal, so its target is the same in either mode.
TEST_F(CliTest, LiteralAndWarningFlagsRunTheConversion) {
  writeFile("main.asm", "MOV A,#01H ; load\n");
  for (const char* flag : {"--literals", "--warn", "--warn-error"}) {
    const Outcome outcome = cli({flag, "--a51", path("main.asm"), path("out")});
    EXPECT_EQ(outcome.exitCode, 0) << flag;
    EXPECT_EQ(outcome.err, kCompletion) << flag;
    EXPECT_EQ(slurp(path("out")), "MOV A,#01H \r\n") << flag;
  }
}

struct QuoteCase {
  const char* name;
  std::vector<std::string> flags;
  int exitCode;
  const char* target;
  bool warned;
};

class CliQuotes : public CliTest, public ::testing::WithParamInterface<QuoteCase> {};

// A ';' inside quotes: --literals keeps it, --warn reports the line in the
// compilers' format before the run's message, --warn-error turns that into 3.
TEST_P(CliQuotes, FlagsDecideTargetReportAndStatus) {
  const QuoteCase& c = GetParam();
  writeFile("main.asm", "CJNE A,#';',NEXT ; jump\nNOP\n");
  std::vector<std::string> args = c.flags;
  args.insert(args.end(), {"--a51", path("main.asm"), path("out")});
  const Outcome outcome = cli(args);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(slurp(path("out")), c.target);
  const std::string warning =
      path("main.asm") + ":1:10: warning: ';' inside a quoted string cuts the line here\n";
  EXPECT_EQ(outcome.err, (c.warned ? warning : "") + kCompletion);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CliQuotes,
    ::testing::Values(
        QuoteCase{"none", {}, 0, "CJNE A,#'\r\nNOP \r\n", false},
        QuoteCase{"literals", {"--literals"}, 0, "CJNE A,#';',NEXT \r\nNOP \r\n", false},
        QuoteCase{"warn", {"--warn"}, 0, "CJNE A,#'\r\nNOP \r\n", true},
        QuoteCase{"warn_error", {"--warn-error"}, 3, "CJNE A,#'\r\nNOP \r\n", true},
        QuoteCase{"warn_literals", {"--warn", "--literals"}, 0,
                  "CJNE A,#';',NEXT \r\nNOP \r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, TreeWarningsNameEachSourceAndWarnErrorExitsWithThree) {
#ifdef MCUCLEAN_CLI_EMULATED
  GTEST_SKIP() << "the tree form's worker threads hang under qemu-user";
#endif
  std::filesystem::create_directories(path("src/sub"));
  writeFile("src/sub/main.asm", "CJNE A,#';',NEXT\n");
  writeFile("src/clean.asm", "NOP ; fine\n");
  const Outcome outcome = cli({"--tree", "--warn-error", path("src"), path("dst")});
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_NE(outcome.err.find(path("src/sub/main.asm") + ":1:10: warning: "), std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find("clean.asm:"), std::string::npos) << outcome.err;
  EXPECT_EQ(slurp(path("dst/sub/main.asm")), "CJNE A,#'\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    TreeAndNewFlags, CliUsage,
    ::testing::Values(std::vector<std::string>{"--tree", "src"},
                      std::vector<std::string>{"--tree", "--a51", "src", "dst"},
                      std::vector<std::string>{"--tree", "--any-suffix", "src", "dst"},
                      std::vector<std::string>{"--tree", "--jobs", "0", "src", "dst"},
                      std::vector<std::string>{"--tree", "--jobs", "many", "src", "dst"},
                      std::vector<std::string>{"--tree", "--map", "s=pascal", "src", "dst"},
                      std::vector<std::string>{"--tree", "--map", "s", "src", "dst"},
                      std::vector<std::string>{"--tree", "--map", "=cpp", "src", "dst"},
                      std::vector<std::string>{"--a51", "--jobs", "2", "a.asm", "b.txt"},
                      std::vector<std::string>{"--a51", "--map", "s=a51", "a.asm", "b.txt"},
                      std::vector<std::string>{"--a51", "--include-vcs", "a.asm", "b.txt"},
                      std::vector<std::string>{"--a51=1", "a.asm", "b.txt"},
                      std::vector<std::string>{"--a51", "-5", "b.txt"},
                      std::vector<std::string>{"--tree", "--jobs", "2000", "src", "dst"},
                      std::vector<std::string>{"--help", "--a51", "a.asm", "b.txt"},
                      std::vector<std::string>{"--version", "--tree", "src", "dst"}));

// A standard stream that cannot be written: the text's status becomes 1; a
// run's status stays when it failed, else becomes 2.
struct BrokenStream {
  const char* name;
  std::vector<std::string> args;  // "SRC" stands for a convertible source
  bool stdoutFull;                // else standard error is /dev/full
  int exitCode;
};

class CliBrokenStream : public CliTest, public ::testing::WithParamInterface<BrokenStream> {};

TEST_P(CliBrokenStream, ChangesTheExitStatus) {
  writeFile("main.asm", "a;b\n");
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "SRC") arg = path("main.asm");
    if (arg == "OUT") arg = path("out");
  }
  const Outcome outcome =
      GetParam().stdoutFull ? cli(args, "/dev/full") : cli(args, "", "/dev/full");
  EXPECT_EQ(outcome.exitCode, GetParam().exitCode);
  if (GetParam().stdoutFull) {
    EXPECT_EQ(outcome.err, "mcuclean-cli: write error on standard output: " +
                               std::string(std::strerror(ENOSPC)) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, CliBrokenStream,
    ::testing::Values(
        BrokenStream{"HelpToFullOutput", {"--help"}, true, 1},
        BrokenStream{"VersionToFullOutput", {"--version"}, true, 1},
        BrokenStream{"DoneToFullError", {"--a51", "SRC", "OUT"}, false, 2},
        BrokenStream{"RefusedToFullError", {"--cpp", "SRC", "OUT"}, false, 1},
        BrokenStream{"FailedToFullError", {"--any-suffix", "--a51", "missing", "OUT"}, false, 2},
        BrokenStream{"UsageToFullError", {"--a51"}, false, 64}),
    [](const ::testing::TestParamInfo<BrokenStream>& info) { return info.param.name; });

}  // namespace
