#include "strip/convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "strip/io_error.h"
#include "raw_lines.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using testing::FaultyFileSystem;
using testing::TempDirTest;
using namespace std::string_literals;

class ConvertTest : public TempDirTest {
 protected:
  // Runs `remover` from `source` to `target` (names in the test folder, or
  // empty for an empty path), keeps the outcome in outcome_ and returns the
  // code of a raised EInOutError, or 0.
  int run(Remover remover, const std::string& source, const std::string& target,
          FileSystem& fs = hostFileSystem(), bool checkFileKind = true) {
    outcome_ = Outcome{};
    outcome_.lastLine = "(untouched)";
    Options options;
    options.checkFileKind = checkFileKind;
    options.fileSystem = &fs;
    try {
      outcome_ = mcuclean::convert(remover, source.empty() ? "" : path(source),
                                   target.empty() ? "" : path(target), options);
    } catch (const EInOutError& error) {
      return error.code();
    }
    return 0;
  }
  // Converts `bytes` as a source of any name and returns the target's bytes.
  std::string convert(Remover remover, std::string_view bytes) {
    writeFile("source.txt", bytes);
    EXPECT_EQ(run(remover, "source.txt", "target.txt"), 0);
    EXPECT_EQ(outcome_.result, RunResult::Done);
    return readFile("target.txt");
  }

  Outcome outcome_;
};

TEST_F(ConvertTest, ConvertsEveryLineAndReportsCompletion) {
  writeFile("main.asm", "MOV A,#01H ; load\r\n; whole line\r\n\r\nSJMP $\n last");
  EXPECT_EQ(run(Remover::A51, "main.asm", "clean.txt"), 0);
  EXPECT_EQ(escaped(readFile("clean.txt")),
            escaped("MOV A,#01H \r\n\r\n \r\nSJMP $ \r\n last \r\n"));
  EXPECT_EQ(outcome_.result, RunResult::Done);
  EXPECT_EQ(outcome_.lastLine, " last ");
  EXPECT_EQ(outcome_.lastOutput, " last ");
  EXPECT_EQ(readFile("main.asm"), "MOV A,#01H ; load\r\n; whole line\r\n\r\nSJMP $\n last");
}

TEST_F(ConvertTest, LargeFileOfManyShortLinesKeepsOneTargetLinePerSourceLine) {
  std::string source;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        source += "x" + n + " // c" + n + "\r\n";
        expected += "x" + n + " \r\n";
        break;
      case 1:
        source += "//\n";
        expected += "\r\n";
        break;
      case 2:
        source += "s:='" + n + "';\r\n";
        expected += "s:='" + n + "'; \r\n";
        break;
      default:
        source += "\r\n";
        expected += " \r\n";
    }
  }
  EXPECT_EQ(convert(Remover::Delphi, source), expected);
}

// What the target must hold: every line of `bytes` through a fresh filter's
// per-line path, in order.
std::string perLineReference(Remover remover, std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  const auto filter = makeLineFilter(remover);
  std::string target;
  std::string output;
  for (const testing::RawLine& line : testing::rawLinesOf(bytes)) {
    filter->filterLine(line.line + ' ', output);
    target += output + "\r\n";
  }
  return target;
}

// About 1 MiB of lines made of every remover's markers, with block comments
// that run over many lines and over the reader's 256 KiB buffer edge.
std::string mixedSource() {
  static const char* const kPieces[] = {"a",  "bc", " ",  ";",  "//", "/*",  "*/",
                                        "/",  "*",  "'",  "\r", "\t", "x;y", "z"};
  std::string source;
  uint32_t seed = 12345;
  const auto random = [&seed] { return (seed = seed * 1103515245 + 12345) >> 8; };
  while (source.size() < (1u << 20)) {
    const unsigned pieces = random() % 12;
    for (unsigned k = 0; k < pieces; ++k) source += kPieces[random() % std::size(kPieces)];
    source += '\n';
  }
  // An opener split across the buffer edge, its closer far behind it.
  source.replace(256 * 1024 - 1, 2, "/*");
  source.replace(256 * 1024 + 5000, 2, "*/");
  return source;
}

struct ChunkCase {
  const char* name;
  Remover remover;
  size_t bytesPerRead;  // 0: as much as the reader asks for
};

class ConvertChunks : public TempDirTest, public ::testing::WithParamInterface<ChunkCase> {};

// The filter's state (the C/C++ block comment) must carry over from one batch
// of lines to the next, whether batches are large or a pipe delivers a few
// bytes at a time.
TEST_P(ConvertChunks, LargeSourceGivesThePerLineResult) {
  const ChunkCase& c = GetParam();
  const std::string source = mixedSource();
  writeFile("source.txt", source);
  FaultyFileSystem fs;
  fs.shortReads(c.bytesPerRead);
  Options options;
  options.fileSystem = &fs;
  convert(c.remover, path("source.txt"), path("target.txt"), options);
  const std::string expected = perLineReference(c.remover, source);
  const std::string target = readFile("target.txt");
  ASSERT_EQ(target.size(), expected.size());
  EXPECT_TRUE(target == expected) << "first difference at byte "
                                  << std::mismatch(target.begin(), target.end(),
                                                   expected.begin()).first - target.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Removers, ConvertChunks,
    ::testing::Values(ChunkCase{"a51", Remover::A51, 0}, ChunkCase{"delphi", Remover::Delphi, 0},
                      ChunkCase{"cpp", Remover::Cpp, 0},
                      ChunkCase{"a51_slow_pipe", Remover::A51, 7},
                      ChunkCase{"delphi_slow_pipe", Remover::Delphi, 7},
                      ChunkCase{"cpp_slow_pipe", Remover::Cpp, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertTest, SingleLineLongerThanEveryBufferIsConvertedWhole) {
  const std::string longLine(3 << 20, 'k');
  EXPECT_EQ(convert(Remover::A51, "x;y\n" + longLine + ";c\nz"),
            "x\r\n" + longLine + "\r\nz \r\n");
  EXPECT_EQ(outcome_.lastLine, "z ");
}

TEST_F(ConvertTest, RunningOutOfMemoryIsReportedLikeAFileFailure) {
  writeFile("main.asm", "x\n");
  writeFile("target.txt", "old");
  FaultyFileSystem fs;
  fs.runOutOfMemoryOnRead();
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt", fs), 8);
  EXPECT_EQ(ioErrorText(8), "Out of memory");
  EXPECT_EQ(readFile("target.txt"), "") << "emptied, then nothing converted";
  EXPECT_EQ(readFile("main.asm"), "x\n");
  // Both files were closed: the next run opens them again.
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt"), 0);
}

TEST_F(ConvertTest, CloseFailingAfterDiskFullStillReportsDiskFull) {
  // Enough lines that the target is written, and fails, before the files close.
  writeFile("main.asm", std::string(400000, 'x') + "\n" + std::string(400000, 'y') + "\n");
  FaultyFileSystem fs;
  fs.failWritesAfter(0, ENOSPC);
  fs.failClose(EIO);
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt", fs), 112);
}

TEST_F(ConvertTest, EmptySourceGivesAnEmptyTargetAndCompletion) {
  EXPECT_EQ(convert(Remover::A51, ""), "");
  EXPECT_TRUE(exists("target.txt"));
}

TEST_F(ConvertTest, LongerExistingTargetHoldsOnlyTheNewLines) {
  writeFile("target.txt", std::string(10000, 'o'));
  EXPECT_EQ(convert(Remover::A51, "a;b\n"), "a\r\n");
}

TEST_F(ConvertTest, RepeatedRunGivesTheSameTarget) {
  const std::string first = convert(Remover::A51, "a;b\nc\r\n");
  EXPECT_EQ(convert(Remover::A51, "a;b\nc\r\n"), first);
}

TEST_F(ConvertTest, UnsuitableSourceGivesTheFormatMessageAndTouchesNothing) {
  writeFile("main.c", "x;\n");
  for (Remover remover : {Remover::A51, Remover::Delphi, Remover::Cpp}) {
    EXPECT_EQ(run(remover, "main.c", "target.txt"), 0);
    EXPECT_EQ(outcome_.result, RunResult::KindRefused);
    EXPECT_EQ(run(remover, "", "target.txt"), 0);  // no source chosen
    EXPECT_EQ(outcome_.result, RunResult::KindRefused);
    EXPECT_EQ(outcome_.lastLine, "");
  }
  EXPECT_FALSE(exists("target.txt"));
}

TEST_F(ConvertTest, EmptyTargetGivesThePathMessageAndCreatesNothing) {
  writeFile("main.asm", "x;\n");
  EXPECT_EQ(run(Remover::A51, "main.asm", ""), 0);
  EXPECT_EQ(outcome_.result, RunResult::NoTarget);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(ConvertTest, MissingSourceIsFileNotFoundAndTheTargetStaysUntouched) {
  writeFile("target.txt", "keep");
  EXPECT_EQ(run(Remover::A51, "missing.asm", "target.txt"), 2);
  EXPECT_EQ(readFile("target.txt"), "keep");
  EXPECT_EQ(run(Remover::A51, "missing.asm", "new.txt"), 2);
  EXPECT_FALSE(exists("new.txt"));
}

TEST_F(ConvertTest, MissingTargetFolderIsInvalidFilename) {
  writeFile("main.asm", "x\n");
  EXPECT_EQ(run(Remover::A51, "main.asm", "no-folder/target.txt"), 3);
}

TEST_F(ConvertTest, SourceAsItsOwnTargetIsRefusedAndUnchanged) {
  writeFile("main.txt", "x;y\r\n");
  std::filesystem::create_hard_link(path("main.txt"), path("hard.txt"));
  std::vector<const char*> targets = {"main.txt", "hard.txt"};
  if (testing::symbolicLinkMade(path("main.txt"), path("soft.txt"))) targets.push_back("soft.txt");
  for (const char* target : targets) {
    EXPECT_EQ(run(Remover::A51, "main.txt", target), 32) << target;
    EXPECT_EQ(readFile("main.txt"), "x;y\r\n") << target;
  }
  // Nothing was left open: the next run may write a fresh target.
  EXPECT_EQ(run(Remover::A51, "main.txt", "other.txt"), 0);
}

TEST_F(ConvertTest, FullDiskIsReportedNeverAsCompletion) {
  writeFile("main.asm", "x\r\n");
  try {
    mcuclean::convert(Remover::A51, path("main.asm"), "/dev/full");
    FAIL() << "no EInOutError";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.code(), 112);
    EXPECT_STREQ(error.what(), "I/O error 112");
  }
}

TEST_F(ConvertTest, NullDeviceTargetCompletes) {
  writeFile("main.asm", "x\r\n");
  EXPECT_EQ(mcuclean::convert(Remover::A51, path("main.asm"), "/dev/null").result,
            RunResult::Done);
}

TEST_F(ConvertTest, ReadFailureHalfWayKeepsTheLinesBeforeItAndClosesBoth) {
  std::string source;
  for (int i = 0; i < 40000; ++i) source += "line" + std::to_string(i) + ";c\r\n";
  writeFile("main.asm", source);
  FaultyFileSystem fs;
  fs.failReadAfter(1, EIO);
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt", fs), 1117);
  const std::string target = readFile("target.txt");
  ASSERT_FALSE(target.empty());
  EXPECT_EQ(target.substr(target.size() - 2), "\r\n") << "only whole lines were written";
  EXPECT_EQ(target.substr(0, 9), "line0\r\nli");
  // Both files were closed: a second run may open the same target.
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt"), 0);
}

TEST_F(ConvertTest, WriteFailureReportsTheCodeAndKeepsAGaplessBeginning) {
  std::string source;
  // Appended piece by piece: MinGW's GCC 12 takes "l" + std::to_string(i) for
  // an overlapping copy (-Wrestrict) and would stop a -Werror build.
  for (int i = 0; i < 200000; ++i) source.append("l").append(std::to_string(i)).append("\n");
  writeFile("main.asm", source);
  FaultyFileSystem fs;
  fs.failWritesAfter(300000, ENOSPC);
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt", fs), 112);
  const std::string target = readFile("target.txt");
  EXPECT_EQ(target.size(), 300000u);
  const std::string expected = convert(Remover::A51, source);
  EXPECT_EQ(expected.substr(0, target.size()), target);
}

TEST_F(ConvertTest, WriteFailureBeforeAReadFailureIsTheOneReported) {
  // Lines of LF only grow by their CR, so the first read's lines fill a block
  // that fails to be written before the second read fails. Large enough to
  // be read ahead and written behind: the write's failure must still come
  // first.
  std::string source;
  while (source.size() < (3u << 20)) source += "ab\n";
  writeFile("main.asm", source);
  FaultyFileSystem fs;
  fs.failReadAfter(1, EIO);
  fs.failWritesAfter(0, ENOSPC);
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt", fs), 112);
  EXPECT_EQ(readFile("target.txt"), "");
}

TEST_F(ConvertTest, DeniedTargetThroughTheSeam) {
  writeFile("main.asm", "x\n");
  FaultyFileSystem fs;
  fs.refuseOpen("target.txt", EACCES);
  EXPECT_EQ(run(Remover::A51, "main.asm", "target.txt", fs), 5);
  EXPECT_EQ(readFile("main.asm"), "x\n");
}

TEST_F(ConvertTest, SkippingTheKindCheckAcceptsAnyName) {
  writeFile("main.c", "a;b\n");
  EXPECT_EQ(run(Remover::A51, "main.c", "target.txt", hostFileSystem(), false), 0);
  EXPECT_EQ(outcome_.result, RunResult::Done);
  EXPECT_EQ(readFile("target.txt"), "a\r\n");
}

struct KindCase {
  const char* name;
  Remover remover;
  std::string path;
  bool accepted;
};

class FileKind : public ::testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_P(FileKind, LastThreeCharactersDecide) {
  const KindCase& c = GetParam();
  EXPECT_EQ(fileKindAccepted(c.path, removerInfo(c.remover).ownSuffix), c.accepted)
      << escaped(c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileKind,
    ::testing::Values(KindCase{"upper_asm", Remover::A51, "/work/MAIN.ASM", true},
                      KindCase{"upper_asm_delphi", Remover::Delphi, "/work/MAIN.ASM", false},
                      KindCase{"upper_asm_cpp", Remover::Cpp, "/work/MAIN.ASM", false},
                      KindCase{"mixed_txt_a51", Remover::A51, "/w/a.Txt", true},
                      KindCase{"mixed_txt_delphi", Remover::Delphi, "/w/a.Txt", true},
                      KindCase{"mixed_txt_cpp", Remover::Cpp, "/w/a.tXT", true},
                      KindCase{"no_dot", Remover::A51, "/work/testasm", true},
                      KindCase{"a51_suffix", Remover::A51, "/work/main.a51", false},
                      KindCase{"pas", Remover::Delphi, "unit.PAS", true},
                      KindCase{"cpp", Remover::Cpp, "x.cpp", true},
                      KindCase{"empty", Remover::A51, "", false},
                      KindCase{"short", Remover::A51, "sm", false},
                      KindCase{"exactly_suffix", Remover::A51, "asm", true},
                      KindCase{"non_ascii_capital_not_folded", Remover::A51, "x.\xc3\x80sm", false},
                      KindCase{"utf8_before_suffix", Remover::A51,
                               "\xe4\xb8\xad"
                               "asm",
                               true},
                      KindCase{"invalid_byte_is_a_character", Remover::A51,
                               "x\xff"
                               "sm",
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Under a double-byte code page a lead byte takes the next byte with it, so
// bytes that spell the suffix are not necessarily its three characters.
class FileKindGbk : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const std::string command = "localedef -i zh_CN -f GBK " + path("zh_CN.GBK") + " 2>/dev/null";
    if (std::system(command.c_str()) != 0 && !exists("zh_CN.GBK"))
      GTEST_SKIP() << "localedef could not build a GBK locale";
    ::setenv("LOCPATH", dir_.c_str(), 1);
    if (!std::setlocale(LC_CTYPE, "zh_CN.GBK")) GTEST_SKIP() << "GBK locale not loadable";
  }
  void TearDown() override {
    std::setlocale(LC_CTYPE, "C");
    ::unsetenv("LOCPATH");
    TempDirTest::TearDown();
  }
};

TEST_F(FileKindGbk, TrailByteOfADoubleByteCharacterIsNotTheSuffix) {
  // 0x81 0x61 is one GBK character whose second byte is 'a'.
  EXPECT_FALSE(
      fileKindAccepted("x\x81"
                       "asm",
                       "asm"));
  EXPECT_TRUE(
      fileKindAccepted("\xd6\xd0"
                       "asm",
                       "asm"));
  EXPECT_TRUE(fileKindAccepted("\xd6\xd0.ASM", "asm"));
}
#else
// Windows paths are UTF-8 here, whatever the code page.
TEST(FileKindGbk, UserLocalesArePosixOnes) {
  GTEST_SKIP() << "localedef and LOCPATH are glibc's; Windows paths reach the check as UTF-8";
}
#endif

}  // namespace
}  // namespace mcuclean
