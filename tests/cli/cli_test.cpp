#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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

  // Runs mcuclean-cli with `args`, standard output and error captured, no input.
  Outcome cli(std::vector<std::string> args) const {
    const std::string outPath = path(".stdout");
    const std::string errPath = path(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    args.insert(args.begin(), MCUCLEAN_CLI);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, MCUCLEAN_CLI, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outPath), slurp(errPath)};
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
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

}  // namespace
