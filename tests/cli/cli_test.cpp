#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mcuclean_version.h"
#include "run_cli.h"
#include "test_folder.h"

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

using mcuclean::test::slurp;

class CliTest : public ::testing::Test {
 protected:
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

  mcuclean::test::TestFolder folder_{"mcuclean-cli-test"};
  const std::filesystem::path dir_ = folder_.path();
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
  EXPECT_EQ(outcome.err, kFormat + "mcuclean-cli: " + path("main.c") +
                             ": the A51 remover takes files ending in asm or txt; --any-suffix "
                             "takes any\n");
  outcome = cli({"--a51", path("main.asm"), ""});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, kPath);
  EXPECT_FALSE(std::filesystem::exists(path("out")));
}

// The first line stays the window's message; the second names the remover's
// suffixes, as the path was given.
TEST_F(CliTest, RefusedKindNamesTheRemoversSuffixes) {
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const Outcome cpp = cli({"--cpp", "m.c", "out"});
  const Outcome delphi = cli({"--delphi", "unit.dpr", "out"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(cpp.exitCode, 1);
  EXPECT_EQ(cpp.err, kFormat +
                         "mcuclean-cli: m.c: the C/C++ remover takes files ending in cpp or txt; "
                         "--any-suffix takes any\n");
  EXPECT_EQ(delphi.err, kFormat +
                            "mcuclean-cli: unit.dpr: the Delphi remover takes files ending in pas "
                            "or txt; --any-suffix takes any\n");
  EXPECT_FALSE(std::filesystem::exists(path("out")));
}

// A C1 control in UTF-8 ("\xc2\x9b" is CSI) or a raw CSI byte would drive
// the terminal as ESC [ does: the refused name is shown in shell quoting.
TEST_F(CliTest, RefusedNameWithATerminalControlIsQuoted) {
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const std::string c1 = "\xc2\x9b";  // CSI as UTF-8 spells it
  const std::string raw = "\x9b";     // CSI as one byte
  const Outcome inUtf8 = cli({"--cpp", "x" + c1 + "2J.c", "out"});
  const Outcome asByte = cli({"--cpp", "x" + raw + "2J.c", "out"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(inUtf8.exitCode, 1);
  EXPECT_EQ(inUtf8.err, kFormat +
                            "mcuclean-cli: 'x'$'\\302\\233''2J.c': the C/C++ remover takes "
                            "files ending in cpp or txt; --any-suffix takes any\n");
  EXPECT_EQ(asByte.err, kFormat +
                            "mcuclean-cli: 'x'$'\\233''2J.c': the C/C++ remover takes "
                            "files ending in cpp or txt; --any-suffix takes any\n");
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

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* problem;  // the first line, after "mcuclean-cli: "
};

class CliUsage : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// One line names the problem, one more points to --help; the usage text
// itself is not repeated.
TEST_P(CliUsage, WrongUsageNamesTheProblemAndExitsWith64) {
  const Outcome outcome = cli(GetParam().args);
  EXPECT_EQ(outcome.exitCode, 64);
  EXPECT_EQ(outcome.err, "mcuclean-cli: "s + GetParam().problem +
                             "\nTry 'mcuclean-cli --help' for more information.\n");
  EXPECT_EQ(outcome.out, "");
}

std::string usageCaseName(const ::testing::TestParamInfo<UsageCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    ::testing::Values(
        UsageCase{"Nothing", {}, "one of --a51, --delphi, --cpp or --tree is needed"},
        UsageCase{
            "NoRemover", {"a.asm", "b.txt"}, "one of --a51, --delphi, --cpp or --tree is needed"},
        UsageCase{"OnePath", {"--a51", "only-one"}, "TARGET missing"},
        UsageCase{"NoPath", {"--cpp"}, "SOURCE and TARGET missing"},
        UsageCase{
            "ThreePaths", {"--a51", "a.asm", "b.txt", "c.txt"}, "unexpected argument 'c.txt'"},
        UsageCase{"OptionAfterPaths",
                  {"--a51", "a.asm", "b.txt", "--cpp"},
                  "unexpected argument '--cpp'"},
        UsageCase{"TwoRemovers",
                  {"--a51", "--cpp", "a.asm", "b.txt"},
                  "--a51 and --cpp cannot be used together"},
        UsageCase{"TwoRemoversOtherOrder",
                  {"--cpp", "--delphi", "a.asm", "b.txt"},
                  "--delphi and --cpp cannot be used together"},
        UsageCase{"SameRemoverTwice", {"--a51", "--a51", "a.asm", "b.txt"}, "--a51 given twice"},
        UsageCase{"UnknownOption",
                  {"--frobnicate", "--a51", "a.asm", "b.txt"},
                  "unknown option '--frobnicate'"},
        UsageCase{"UnknownShortOption", {"-x", "--a51", "a.asm", "b.txt"}, "unknown option '-x'"},
        UsageCase{"MisspeltRemover", {"--pascal", "a.pas", "b.txt"}, "unknown option '--pascal'"},
        UsageCase{"FlagWithValue", {"--a51=1", "a.asm", "b.txt"}, "option '--a51' takes no value"},
        UsageCase{"NegativeNumber", {"--a51", "-5", "b.txt"}, "unknown option '-5'"},
        UsageCase{"HelpAndMore",
                  {"--help", "--a51", "a.asm", "b.txt"},
                  "--help takes no other arguments"},
        UsageCase{"VersionAndMore",
                  {"--version", "--tree", "src", "dst"},
                  "--version takes no other arguments"}),
    usageCaseName);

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

// Each form's list of exit statuses names every status that form can end
// with; --keep-columns says what it does to a comment alone on its line too.
TEST_F(CliTest, HelpNamesEveryExitStatusOfBothForms) {
  const std::string help = cli({"--help"}).out;
  const auto paragraphFrom = [&](const std::string& start) {
    const size_t at = help.find(start);
    return at == std::string::npos ? std::string() : help.substr(at, help.find("\n\n", at) - at);
  };
  const std::string single = paragraphFrom("exit status\n0 when done");
  const std::string tree = paragraphFrom("Exit status 0 when done");
  for (const char* status : {"0 when", "1 when", "2 ", "3 with --warn-error", "64 on"}) {
    EXPECT_NE(single.find(status), std::string::npos) << status << " in:\n" << single;
    EXPECT_NE(tree.find(status), std::string::npos) << status << " in:\n" << tree;
  }
  EXPECT_NE(tree.find("130 or 143 when SIGINT or SIGTERM"), std::string::npos) << tree;
  EXPECT_EQ(help.find("that code\n                   follows"), std::string::npos) << help;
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
        QuoteCase{"literals", {"--literals"}, 0, "CJNE A,#';',NEXT \r\nNOP\r\n", false},
        QuoteCase{"warn", {"--warn"}, 0, "CJNE A,#'\r\nNOP \r\n", true},
        QuoteCase{"warn_error", {"--warn-error"}, 3, "CJNE A,#'\r\nNOP \r\n", true},
        QuoteCase{
            "warn_literals", {"--warn", "--literals"}, 0, "CJNE A,#';',NEXT \r\nNOP\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A comment ending in a backslash: an assembler run through the C
// preprocessor would take the next line as comment too, so cutting it
// brings that line back. Reported; the target is as without --warn.
TEST_F(CliTest, WarnNamesAnA51CommentEndingInABackslash) {
  writeFile("main.asm", "MOV A,#0 ; old \\\nMOV A,#1\n");
  const Outcome plain = cli({"--a51", path("main.asm"), path("plain")});
  const Outcome outcome = cli({"--warn", "--a51", path("main.asm"), path("out")});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, path("main.asm") +
                             ":1:10: warning: comment ends in a backslash: an assembler that runs "
                             "the C preprocessor also treats the next line as comment\n" +
                             kCompletion);
  EXPECT_EQ(slurp(path("out")), slurp(path("plain")));
  EXPECT_EQ(slurp(path("out")), "MOV A,#0 \r\nMOV A,#1 \r\n");
}

TEST_F(CliTest, TreeWarningsNameEachSourceAndWarnErrorExitsWithThree) {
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

// Which comments stay is the core's; here that each flag reaches the run in
// both forms and that the tree's last line counts what was kept.
TEST_F(CliTest, KeepFlagsReachBothForms) {
  writeFile("main.c",
            "// SPDX-License-Identifier: MIT\n"
            "// <<< Use Configuration Wizard in Context Menu >>>\n"
            "// <o> Size <1-8>\n"
            "int a; /* NOLINT */ int b; /* x */\n");
  const Outcome outcome = cli({"--keep-header", "--keep-wizard", "--keep", "NOLINT", "--keep",
                               "unused", "--any-suffix", "--cpp", path("main.c"), path("out")});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, kCompletion);
  EXPECT_EQ(slurp(path("out")),
            "// SPDX-License-Identifier: MIT \r\n"
            "// <<< Use Configuration Wizard in Context Menu >>> \r\n"
            "// <o> Size <1-8> \r\n"
            "int a; /* NOLINT */ int b;  \r\n");
  std::filesystem::create_directories(path("src"));
  std::filesystem::rename(path("main.c"), path("src/main.c"));
  writeFile("src/boot.asm", "; NOLINT\nNOP ; x\n");
  const Outcome tree = cli(
      {"--tree", "--keep-header", "--keep-wizard", "--keep", "NOLINT", path("src"), path("dst")});
  EXPECT_EQ(tree.exitCode, 0);
  EXPECT_NE(tree.err.find(" bytes out; 5 comments kept\n"), std::string::npos) << tree.err;
  EXPECT_EQ(slurp(path("dst/main.c")), slurp(path("out")));
  EXPECT_EQ(slurp(path("dst/boot.asm")), "; NOLINT \r\nNOP \r\n");
}

// The literal-aware reading says where the comments lie; a kept comment is
// never reported, the other lines are.
TEST_F(CliTest, KeepFlagsGoWithLiteralsAndWarnInBothForms) {
  writeFile("main.asm", "CJNE A,#';',NEXT ; NOLINT\nMOV A,#';' ; x\n");
  const Outcome outcome =
      cli({"--warn", "--literals", "--keep", "NOLINT", "--a51", path("main.asm"), path("out")});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, path("main.asm") +
                             ":2:9: warning: ';' inside a quoted string cuts the line here\n" +
                             kCompletion);
  EXPECT_EQ(slurp(path("out")), "CJNE A,#';',NEXT ; NOLINT\r\nMOV A,#';' \r\n");
  std::filesystem::create_directories(path("src"));
  std::filesystem::rename(path("main.asm"), path("src/main.asm"));
  writeFile("src/unit.pas", "{ NOLINT } x := 1; { gone }\n");
  const Outcome tree = cli(
      {"--tree", "--warn-error", "--all-comments", "--keep", "NOLINT", path("src"), path("dst")});
  EXPECT_EQ(tree.exitCode, 3);
  EXPECT_NE(tree.err.find(" bytes out; 2 comments kept\n"), std::string::npos) << tree.err;
  EXPECT_EQ(slurp(path("dst/main.asm")), slurp(path("out")));
  EXPECT_EQ(slurp(path("dst/unit.pas")), "{ NOLINT } x := 1;  \r\n");
}

// The default Delphi output with --warn and a keep flag: the Pascal reading
// holds a comment over lines until it closes, while the default reading has
// long written them, and the report waits for both.
TEST_F(CliTest, KeepFlagWithWarnWritesTheDefaultDelphiOutputAroundACommentOverLines) {
  writeFile("unit.pas", "a;\n{ x\n y\n}\nb; // K\n{ y }\ns := '//'; // z\n");
  const Outcome outcome = cli({"--warn", "--keep", "K", "--delphi", path("unit.pas"), path("out")});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, path("unit.pas") +
                             ":7:7: warning: '//' inside a quoted string cuts the line here\n" +
                             kCompletion);
  EXPECT_EQ(slurp(path("out")), "a; \r\n{ x \r\n y \r\n} \r\nb; // K \r\n{ y } \r\ns := '\r\n");
}

TEST_F(CliTest, TreeSummaryNamesNoKeptCommentsWithoutAKeepFlag) {
  std::filesystem::create_directories(path("src"));
  writeFile("src/boot.asm", "; NOLINT\n");
  EXPECT_EQ(cli({"--tree", path("src"), path("dst")}).err.find("kept"), std::string::npos);
  EXPECT_NE(cli({"--tree", "--keep", "none", path("src"), path("dst2")})
                .err.find(" bytes out; 0 comments kept\n"),
            std::string::npos);
}

TEST_F(CliTest, KeepPatternThatDoesNotCompileIsWrongUsage) {
  writeFile("main.asm", "NOP\n");
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"--a51", path("main.asm"), path("out")},
        std::vector<std::string>{"--tree", path("."), path("dst")}}) {
    std::vector<std::string> args = {"--keep", "ok", "--keep", "(a"};
    args.insert(args.end(), form.begin(), form.end());
    const Outcome outcome = cli(args);
    EXPECT_EQ(outcome.exitCode, 64);
    EXPECT_EQ(outcome.err.rfind("mcuclean-cli: --keep '(a': missing ): (a\n", 0), 0u)
        << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(path("out")));
    EXPECT_FALSE(std::filesystem::exists(path("dst")));
  }
}

TEST_F(CliTest, KeepPatternThatDoesNotCompileIsEchoedWithoutItsControlBytes) {
  writeFile("main.asm", "NOP\n");
  const Outcome outcome = cli({"--keep", "\033[31m(", "--a51", path("main.asm"), path("out")});
  EXPECT_EQ(outcome.exitCode, 64);
  EXPECT_EQ(outcome.err.find('\033'), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.rfind("mcuclean-cli: --keep $'\\033''[31m(': ", 0), 0u) << outcome.err;
}

// What the user typed comes back in the message; holding a terminal's control
// bytes, it is shown in shell quoting, as names are, so that it cannot drive
// the terminal the message is read on.
INSTANTIATE_TEST_SUITE_P(
    ControlBytesShownQuoted, CliUsage,
    ::testing::Values(
        UsageCase{"UnknownOption",
                  {"--fro\033]0;TITLE\007", "--a51", "a.asm", "b.txt"},
                  "unknown option '--fro'$'\\033'']0;TITLE'$'\\007'"},
        UsageCase{"UnexpectedArgument",
                  {"--a51", "a.asm", "b.txt", "c\033[2J.txt"},
                  "unexpected argument 'c'$'\\033''[2J.txt'"},
        UsageCase{"Jobs",
                  {"--tree", "--jobs", "4\033[2J", "src", "dst"},
                  "--jobs takes a decimal number from 1 to 1024, not '4'$'\\033''[2J'"},
        UsageCase{"Map",
                  {"--tree", "--map", "c\033[2J", "src", "dst"},
                  "--map takes EXT=REMOVER with REMOVER one of a51, delphi, cpp, copy, not "
                  "'c'$'\\033''[2J'"},
        UsageCase{"PascalMode",
                  {"--pascal-mode", "\033[2J", "--delphi", "a.pas", "b.txt"},
                  "--pascal-mode takes delphi, objfpc, fpc, tp, macpas or iso, not "
                  "$'\\033''[2J'"}),
    usageCaseName);

INSTANTIATE_TEST_SUITE_P(
    TreeAndNewFlags, CliUsage,
    ::testing::Values(
        UsageCase{"TreeOnePath", {"--tree", "src"}, "TARGET_DIR missing"},
        UsageCase{"TreeAndRemover",
                  {"--tree", "--a51", "src", "dst"},
                  "--tree and --a51 cannot be used together"},
        UsageCase{"TreeAndAnySuffix",
                  {"--tree", "--any-suffix", "src", "dst"},
                  "--tree and --any-suffix cannot be used together"},
        UsageCase{"JobsZero",
                  {"--tree", "--jobs", "0", "src", "dst"},
                  "--jobs takes a decimal number from 1 to 1024, not '0'"},
        UsageCase{"JobsText",
                  {"--tree", "--jobs", "many", "src", "dst"},
                  "--jobs takes a decimal number from 1 to 1024, not 'many'"},
        UsageCase{"JobsTooMany",
                  {"--tree", "--jobs", "2000", "src", "dst"},
                  "--jobs takes a decimal number from 1 to 1024, not '2000'"},
        UsageCase{"JobsNegative",
                  {"--tree", "--jobs=-1", "src", "dst"},
                  "--jobs takes a decimal number from 1 to 1024, not '-1'"},
        UsageCase{"JobsInHex",
                  {"--tree", "--jobs", "0x10", "src", "dst"},
                  "--jobs takes a decimal number from 1 to 1024, not '0x10'"},
        UsageCase{"JobsWithSign",
                  {"--tree", "--jobs", "+8", "src", "dst"},
                  "--jobs takes a decimal number from 1 to 1024, not '+8'"},
        UsageCase{"JobsWithoutValue", {"--tree", "--jobs"}, "option '--jobs' needs a value"},
        UsageCase{"MapUnknownRemover",
                  {"--tree", "--map", "s=pascal", "src", "dst"},
                  "--map takes EXT=REMOVER with REMOVER one of a51, delphi, cpp, copy, not "
                  "'s=pascal'"},
        UsageCase{"MapWithoutRemover",
                  {"--tree", "--map", "s", "src", "dst"},
                  "--map takes EXT=REMOVER with REMOVER one of a51, delphi, cpp, copy, not 's'"},
        UsageCase{"MapWithoutSuffix",
                  {"--tree", "--map", "=cpp", "src", "dst"},
                  "--map takes EXT=REMOVER with REMOVER one of a51, delphi, cpp, copy, not "
                  "'=cpp'"},
        UsageCase{
            "JobsWithoutTree", {"--a51", "--jobs", "2", "a.asm", "b.txt"}, "--jobs needs --tree"},
        UsageCase{
            "MapWithoutTree", {"--a51", "--map", "s=a51", "a.asm", "b.txt"}, "--map needs --tree"},
        UsageCase{"IncludeVcsWithoutTree",
                  {"--a51", "--include-vcs", "a.asm", "b.txt"},
                  "--include-vcs needs --tree"},
        UsageCase{"KeepWithoutValue", {"--a51", "--keep"}, "option '--keep' needs a value"},
        UsageCase{"KeepWizardWithValue",
                  {"--a51", "--keep-wizard=1", "a.asm", "b.txt"},
                  "option '--keep-wizard' takes no value"},
        UsageCase{"KeepColumnsAlone",
                  {"--keep-columns", "--cpp", "a.cpp", "b.txt"},
                  "--keep-columns needs --literals or --all-comments"},
        UsageCase{"UnknownPascalMode",
                  {"--pascal-mode", "turbo", "--delphi", "a.pas", "b.txt"},
                  "--pascal-mode takes delphi, objfpc, fpc, tp, macpas or iso, not 'turbo'"}),
    usageCaseName);

// A TARGET that names the standard output, in any spelling, is written
// through descriptor 1 at its offset: what the log held stays, and the
// message on the shared standard error comes after the output.
struct StandardOutputTarget {
  const char* name;
  const char* target;  // "LOG" stands for the log file's own path
  bool append;         // ">> log" rather than "> log"
};

class CliStandardOutputTarget : public CliTest,
                                public ::testing::WithParamInterface<StandardOutputTarget> {};

TEST_P(CliStandardOutputTarget, OutputThenMessageInTheLog) {
  const StandardOutputTarget& row = GetParam();
  writeFile("main.asm", "MOV A,#1 ; load\nNOP\n");
  writeFile("log", "earlier line\n");
  const std::string log = path("log");
  const std::string target = std::string(row.target) == "LOG" ? log : row.target;
  const pid_t pid = mcuclean::test::startCli(
      {"--a51", path("main.asm"), target}, [&](posix_spawn_file_actions_t* actions) {
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(actions, 1, log.c_str(),
                                         O_WRONLY | (row.append ? O_APPEND : O_TRUNC), 0);
        posix_spawn_file_actions_adddup2(actions, 1, 2);
      });
  EXPECT_EQ(mcuclean::test::exitStatusOf(pid), 0);
  EXPECT_EQ(slurp(log),
            (row.append ? "earlier line\n" : "") + "MOV A,#1 \r\nNOP \r\n"s + kCompletion);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, CliStandardOutputTarget,
    ::testing::Values(StandardOutputTarget{"DevStdout", "/dev/stdout", false},
                      StandardOutputTarget{"DevStdoutAppended", "/dev/stdout", true},
                      StandardOutputTarget{"DevFd1", "/dev/fd/1", false},
                      StandardOutputTarget{"ProcSelfFd1Appended", "/proc/self/fd/1", true},
                      StandardOutputTarget{"TheLogItself", "LOG", false}),
    [](const ::testing::TestParamInfo<StandardOutputTarget>& info) { return info.param.name; });

// Nested comments in objfpc, a "//" inside one and a directive: the flags
// reach the Delphi conversion in both forms.
struct PascalCase {
  const char* name;
  std::vector<std::string> flags;
  const char* target;
};

class CliPascal : public CliTest, public ::testing::WithParamInterface<PascalCase> {};

constexpr const char* kPascalSource = "{$R+} { a { b // c } d } x := 1; // e\n";

TEST_P(CliPascal, FlagsChooseTheReadingInBothForms) {
  const PascalCase& c = GetParam();
  writeFile("unit1.pas", kPascalSource);
  std::vector<std::string> args = c.flags;
  args.insert(args.end(), {"--delphi", path("unit1.pas"), path("out")});
  EXPECT_EQ(cli(args).exitCode, 0);
  EXPECT_EQ(slurp(path("out")), c.target);
  std::filesystem::create_directories(path("src"));
  writeFile("src/unit1.pas", kPascalSource);
  args = c.flags;
  args.insert(args.end(), {"--tree", path("src"), path("dst")});
  EXPECT_EQ(cli(args).exitCode, 0);
  EXPECT_EQ(slurp(path("dst/unit1.pas")), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CliPascal,
    ::testing::Values(PascalCase{"Default", {}, "{$R+} { a { b \r\n"},
                      PascalCase{
                          "Literals", {"--literals"}, "{$R+} { a { b // c } d } x := 1; \r\n"},
                      PascalCase{"AllComments", {"--all-comments"}, "{$R+}   d } x := 1; \r\n"},
                      PascalCase{"AllCommentsObjfpc",
                                 {"--all-comments", "--pascal-mode", "OBJFPC"},
                                 "{$R+}   x := 1; \r\n"},
                      PascalCase{"KeepColumns",
                                 {"--all-comments", "--keep-columns", "--pascal-mode", "fpc"},
                                 "{$R+}                    x := 1; \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ISO dialects read "?\?/" as a backslash, which splices the comment on.
TEST_F(CliTest, TrigraphsFlagReadsTheIsoDialectsInBothForms) {
  std::filesystem::create_directories(path("src"));
  writeFile("src/a.c", "int a; // x ?\?/\nint b;\n");
  EXPECT_EQ(cli({"--literals", "--trigraphs", "--any-suffix", "--cpp", path("src/a.c"),
                 path("out")})
                .exitCode,
            0);
  EXPECT_EQ(slurp(path("out")), "int a; \r\n\r\n");
  EXPECT_EQ(cli({"--literals", "--any-suffix", "--cpp", path("src/a.c"), path("out")}).exitCode, 0);
  EXPECT_EQ(slurp(path("out")), "int a; \r\nint b;\r\n");
  EXPECT_EQ(cli({"--tree", "--literals", "--trigraphs", path("src"), path("dst")}).exitCode, 0);
  EXPECT_EQ(slurp(path("dst/a.c")), "int a; \r\n\r\n");
}

TEST_F(CliTest, WarnReportsACloserCutInsideABraceComment) {
  writeFile("unit1.pas", "a := 1;\n{ see http://x }\na := 2;\n{ } b;\n");
  const Outcome outcome = cli({"--warn", "--delphi", path("unit1.pas"), path("out")});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err, path("unit1.pas") +
                             ":2:12: warning: '//' inside a { } comment cuts its closer\n" +
                             path("unit1.pas") +
                             ":3:1: warning: follows from line 2, column 12: '//' inside a { } "
                             "comment cuts its closer\n" +
                             path("unit1.pas") +
                             ":4:1: warning: follows from line 2, column 12: '//' inside a { } "
                             "comment cuts its closer (in the modes where comments nest: fpc, "
                             "objfpc)\n" +
                             kCompletion);
}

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

// Standard output closed by the caller (">&-"): what was to go there cannot,
// as with a full disk, and a target that names it is not written to the
// descriptor that stands in its place. Other targets are untouched.
struct ClosedOutput {
  const char* name;
  std::vector<std::string> args;  // "SRC" stands for a convertible source
  int exitCode;
  std::string err;  // "" stands for the write error's line
};

class CliClosedOutput : public CliTest, public ::testing::WithParamInterface<ClosedOutput> {};

TEST_P(CliClosedOutput, CountsAsAnOutputThatCannotBeWritten) {
  writeFile("main.asm", "a;b\n");
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "SRC") arg = path("main.asm");
    if (arg == "OUT") arg = path("out");
  }
  const std::string errPath = path(".stderr");
  const pid_t pid =
      mcuclean::test::startCli(args, [&](posix_spawn_file_actions_t* actions) {
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclose(actions, 1);
        posix_spawn_file_actions_addopen(actions, 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
      });
  EXPECT_EQ(mcuclean::test::exitStatusOf(pid), GetParam().exitCode);
  const std::string expected =
      GetParam().err.empty()
          ? "mcuclean-cli: write error on standard output: " + std::string(std::strerror(EBADF)) +
                "\n"
          : GetParam().err;
  EXPECT_EQ(slurp(errPath), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliClosedOutput,
    ::testing::Values(ClosedOutput{"Help", {"--help"}, 1, ""},
                      ClosedOutput{"Version", {"--version"}, 1, ""},
                      ClosedOutput{"StandardOutputAsTarget", {"--a51", "SRC", "/dev/stdout"}, 2,
                                   "I/O error 31.\n"},
                      ClosedOutput{"NullDeviceAsTarget", {"--a51", "SRC", "/dev/null"}, 0,
                                   kCompletion},
                      ClosedOutput{"FileAsTarget", {"--a51", "SRC", "OUT"}, 0, kCompletion}),
    [](const ::testing::TestParamInfo<ClosedOutput>& info) { return info.param.name; });

}  // namespace

namespace {

// Standard error closed by the caller ("2>&-"): only the messages are lost;
// the run, its targets, its standard output and its exit status are what
// they would be with messages.
struct ClosedError {
  const char* name;
  std::vector<std::string> args;  // SRC, OUT: a file; SRCDIR, OUTDIR: a tree holding it
  int exitCode;
  std::string out;     // standard output; "VERSION" stands for --version's
  std::string target;  // OUT's, or OUTDIR's copy's, bytes; "" when none is written
};

class CliClosedError : public CliTest, public ::testing::WithParamInterface<ClosedError> {};

TEST_P(CliClosedError, LosesOnlyTheMessages) {
  writeFile("main.asm", "CJNE A,#';',NEXT\n");
  std::filesystem::create_directory(path("tree"));
  writeFile("tree/main.asm", "CJNE A,#';',NEXT\n");
  const std::string out =
      GetParam().out == "VERSION" ? cli({"--version"}).out : GetParam().out;
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "SRC") arg = path("main.asm");
    if (arg == "OUT") arg = path("out");
    if (arg == "SRCDIR") arg = path("tree");
    if (arg == "OUTDIR") arg = path("outdir");
  }
  const std::string outPath = path(".closed-error-stdout");
  const pid_t pid =
      mcuclean::test::startCli(args, [&](posix_spawn_file_actions_t* actions) {
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(actions, 1, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(actions, 2);
      });
  EXPECT_EQ(mcuclean::test::exitStatusOf(pid), GetParam().exitCode);
  EXPECT_EQ(slurp(outPath), out);
  const std::string written = std::filesystem::exists(path("out"))
                                  ? slurp(path("out"))
                                  : std::filesystem::exists(path("outdir/main.asm"))
                                        ? slurp(path("outdir/main.asm"))
                                        : "";
  EXPECT_EQ(written, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliClosedError,
    ::testing::Values(
        ClosedError{"Done", {"--a51", "SRC", "OUT"}, 0, "", "CJNE A,#'\r\n"},
        ClosedError{"DoneWithFindings", {"--warn", "--a51", "SRC", "OUT"}, 0, "", "CJNE A,#'\r\n"},
        ClosedError{"TreeDone", {"--tree", "--warn", "SRCDIR", "OUTDIR"}, 0, "", "CJNE A,#'\r\n"},
        ClosedError{"Failed", {"--any-suffix", "--a51", "missing", "OUT"}, 2, "", ""},
        ClosedError{"Refused", {"--cpp", "SRC", "OUT"}, 1, "", ""},
        ClosedError{"Usage", {"--a51"}, 64, "", ""},
        ClosedError{"Version", {"--version"}, 0, "VERSION", ""}),
    [](const ::testing::TestParamInfo<ClosedError>& info) { return info.param.name; });

}  // namespace
