#include "tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "messages.h"
#include "quoted_name.h"
#include "run_cli.h"
#include "strip/convert.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

using mcuclean::test::modeOf;
using mcuclean::test::slurp;

// What one run left behind: its exit status and what it wrote to standard error.
struct Outcome {
  int exitCode;
  std::string err;
};

// Gives each test an empty src folder. dst is left uncreated, so tests can run into a new target
// or first put a folder, a link or a lock there.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(src()); }

  fs::path src() const { return dir_ / "src"; }
  fs::path dst() const { return dir_ / "dst"; }

  // Creates the parent folders too. The stream is a temporary that closes at the end of its
  // statement, so the bytes are on file before chmod runs. That order lets a file end up
  // read-only, and chmod sets the exact bits whatever the umask is.
  void file(const std::string& relative, const std::string& bytes, mode_t mode = 0644) const {
    const fs::path path = src() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
  }

  // Runs the program with --tree first and the two folders last. With errPath set, the messages go
  // there and not into the captured file, so only the exit status of the result is of use.
  Outcome tree(std::vector<std::string> args, const std::string& source, const std::string& target,
               const std::string& errPath = "") const {
    args.insert(args.begin(), "--tree");
    args.push_back(source);
    args.push_back(target);
    const std::string captured = (dir_ / ".stderr").string();
    const int exitCode =
        mcuclean::test::runCli(args, "/dev/null", errPath.empty() ? captured : errPath);
    Outcome outcome{exitCode, slurp(captured)};
    // The capture file lies beside src and dst, so it has to go before a caller takes a snapshot
    // of dir_. Otherwise a run that changed nothing would seem to have added a file.
    fs::remove(captured);
    return outcome;
  }
  Outcome tree(std::vector<std::string> args = {}) const { return tree(args, src(), dst()); }

  // The single-file form's target for one source file, with --any-suffix and
  // `flags`.
  std::string singleForm(const std::string& remover, const std::string& relative,
                         std::vector<std::string> flags = {}) const {
    const std::string out = (dir_ / ".single").string();
    flags.insert(flags.end(), {"--any-suffix", "--" + remover, src() / relative, out});
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(mcuclean::test::runCli(flags, "/dev/null", "/dev/null"), 0);
    std::string bytes = slurp(out);
    fs::remove(out);
    return bytes;
  }

  // Every entry under `root`: its kind, permission bits, and bytes or link text.
  static std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    // A missing root gives the same empty map as an empty folder. The root's own permission bits
    // are not recorded either, so a test that cares about them compares them apart.
    if (!fs::exists(root)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = entry.path().lexically_relative(root).string();
      const std::string mode = std::to_string(modeOf(entry.path()));
      // Links are tested first because is_directory follows them: a link to a folder would
      // otherwise be recorded as a folder. The iterator does not descend into linked folders.
      if (entry.is_symlink()) {
        entries[name] = "link " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        entries[name] = "folder " + mode;
      } else {
        entries[name] = "file " + mode + " " + slurp(entry.path());
      }
    }
    return entries;
  }

  // Must stay above dir_: members are initialised in the order of their declaration, and dir_
  // takes its path from folder_.
  mcuclean::test::TestFolder folder_{"mcuclean-tree-test"};
  const fs::path dir_ = folder_.path();
};

// One tree with a file of each kind: cleaned by suffix, remapped, copied, read-only, binary,
// linked, left out and skipped. The summary line, the contents, the permission bits and a
// modification time are all compared.
TEST_F(TreeTest, FixtureTreeIsCleanedFileByFile) {
  file("main.asm", "MOV A,#1 ; load\r\nNOP\r\n");
  file("unit.PAS", "x := 1; // one\n", 0444);
  file("lib/util.c", "int a; /* c */ int b;\n// x\n");
  file("lib/util.h", "#define A 1 // kept, h is mapped to copy\n");
  file("boot.s", "; vector\nLJMP 0\n");
  // The literal is split after \x7f because the E that follows is a hex digit and would join the
  // escape. The explicit length of 16 is needed for the zero byte in the middle; it takes 15
  // written bytes and the literal's closing zero.
  const std::string binary(
      "\x7f"
      "ELF\0\r\n\xff; // /*",
      16);
  file("lib/data.bin", binary, 0755);
  file("Makefile", "all: ; cc -o x lib/util.c # build\n");
  file("ro/r.c", "r(); // in a read-only folder\n");
  ::chmod((src() / "ro").c_str(), 0555);
  fs::create_directories(src() / "empty");
  fs::create_symlink("main.asm", src() / "link");
  fs::create_symlink("no/such/file", src() / "dangling");
  file(".git/HEAD", "ref: refs/heads/main\n");
  file("lib/.svn/entries", "12\n");
  ASSERT_EQ(::mkfifo((src() / "pipe").c_str(), 0644), 0);
  // Access and modification time apart, so that a copy given the one as the
  // other shows.
  const struct timespec old[2] = {{1234567890, 0}, {978307200, 0}};
  ::utimensat(AT_FDCWD, (src() / "lib/data.bin").c_str(), old, 0);

  // One suffix is given without a dot and one with a dot and in upper case. Both must take effect:
  // util.h is copied, and boot.s goes to the a51 remover.
  const Outcome outcome = tree({"--map", "h=copy", "--map", ".S=a51"});

  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  // Eight regular files and the pipe make 9: main.asm, unit.PAS, util.c, boot.s and r.c are
  // cleaned, util.h, data.bin and Makefile copied, the pipe skipped. The 3 folders are lib, ro and
  // empty; .git and lib/.svn are the 2 left out. The byte totals cover the eight regular files,
  // with data.bin the same size on both sides.
  EXPECT_EQ(
      outcome.err,
      src().string() + "/pipe: warning: a FIFO, skipped\n" +
          "9 files: 5 cleaned, 3 copied, 1 skipped, 0 failed; 3 folders (2 left out), 2 links; " +
          std::to_string(fs::file_size(src() / "main.asm") + fs::file_size(src() / "unit.PAS") +
                         fs::file_size(src() / "lib/util.c") + fs::file_size(src() / "lib/util.h") +
                         fs::file_size(src() / "boot.s") + binary.size() +
                         fs::file_size(src() / "Makefile") + fs::file_size(src() / "ro/r.c")) +
          " bytes in, " +
          std::to_string(fs::file_size(dst() / "main.asm") + fs::file_size(dst() / "unit.PAS") +
                         fs::file_size(dst() / "lib/util.c") + fs::file_size(dst() / "lib/util.h") +
                         fs::file_size(dst() / "boot.s") + binary.size() +
                         fs::file_size(dst() / "Makefile") + fs::file_size(dst() / "ro/r.c")) +
          " bytes out\n");
  // Builds the entry that snapshot() would give for an unchanged file, with the mode taken from
  // the source.
  const auto copied = [&](const std::string& relative) {
    return "file " + std::to_string(modeOf(src() / relative)) + " " + slurp(src() / relative);
  };
  // The mode still comes from the source, since a cleaned file must keep its permission bits; only
  // the bytes come from the single-file form.
  const auto cleaned = [&](const std::string& remover, const std::string& relative) {
    return "file " + std::to_string(modeOf(src() / relative)) + " " + singleForm(remover, relative);
  };
  // Folder modes are printed in decimal: 493 is 0755, which new folders get under a umask of 022,
  // and 365 is 0555. Files inside ro must arrive although their folder ends up read-only.
  const std::map<std::string, std::string> expected = {
      {"main.asm", cleaned("a51", "main.asm")},
      {"unit.PAS", cleaned("delphi", "unit.PAS")},
      {"boot.s", cleaned("a51", "boot.s")},
      {"lib", "folder 493"},
      {"lib/util.c", cleaned("cpp", "lib/util.c")},
      {"lib/util.h", copied("lib/util.h")},
      {"lib/data.bin", copied("lib/data.bin")},
      {"Makefile", copied("Makefile")},
      {"ro", "folder 365"},
      {"ro/r.c", cleaned("cpp", "ro/r.c")},
      {"empty", "folder 493"},
      {"link", "link main.asm"},
      {"dangling", "link no/such/file"},
  };
  const std::map<std::string, std::string> written = snapshot(dst());
  // Compared entry by entry so that a failure names the file. The second loop catches what should
  // not be there, such as .git or the pipe.
  for (const auto& [name, entry] : expected) {
    EXPECT_EQ(written.count(name) ? written.at(name) : "missing", entry) << name;
  }
  for (const auto& [name, entry] : written) EXPECT_TRUE(expected.count(name)) << "extra " << name;
  EXPECT_EQ(modeOf(dst()), modeOf(src()));
  EXPECT_EQ(fs::last_write_time(dst() / "lib/data.bin"),
            fs::last_write_time(src() / "lib/data.bin"));
}

// A marker in a string and, for C/C++ and Delphi, a comment followed by code:
// each flag changes every remover's output, and must reach every file.
class TreeLiteralFlags : public TreeTest,
                         public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(TreeLiteralFlags, ConvertEachFileAsTheSingleFormDoes) {
  const std::vector<std::string>& flags = GetParam();
  file("main.asm", "CJNE A,#';',NEXT ; c\r\n");
  file("unit.pas", "s := '//'; { a } x; // c\n");
  file("lib/util.c", "s = \"//\"; /* a */ x; // c\n");
  const Outcome outcome = tree(flags);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  for (const auto& [remover, relative] : std::vector<std::pair<std::string, std::string>>{
           {"a51", "main.asm"}, {"delphi", "unit.pas"}, {"cpp", "lib/util.c"}}) {
    const std::string expected = singleForm(remover, relative, flags);
    // Guards the test itself. If the flags made no difference to this input, the next check would
    // pass even when the tree run ignored them.
    EXPECT_NE(expected, singleForm(remover, relative)) << relative << ": the flags change nothing";
    EXPECT_EQ(slurp(dst() / relative), expected) << relative;
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, TreeLiteralFlags,
                         ::testing::Values(std::vector<std::string>{"--literals"},
                                           std::vector<std::string>{"--all-comments",
                                                                    "--keep-columns"}));

// Without the flag such folders are left out. With it their files follow the usual suffix rules:
// HEAD is copied, and x.c goes through the cpp remover like any other .c file.
TEST_F(TreeTest, IncludeVcsCopiesVersionControlFolders) {
  file(".git/HEAD", "ref: refs/heads/main\n");
  file(".hg/store/x.c", "// not cleaned either\n");
  EXPECT_EQ(tree({"--include-vcs"}).exitCode, 0);
  EXPECT_EQ(slurp(dst() / ".git/HEAD"), "ref: refs/heads/main\n");
  EXPECT_EQ(slurp(dst() / ".hg/store/x.c"), singleForm("cpp", ".hg/store/x.c"));
}

// A submodule's ".git" is a file naming where its repository lies: only
// folders of that name are left out.
TEST_F(TreeTest, VersionControlFileIsCopiedWhereTheFolderIsLeftOut) {
  file("lib/.git", "gitdir: ../.git/modules/lib\n");
  file(".git/HEAD", "ref: refs/heads/main\n");
  const Outcome outcome = tree();
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(slurp(dst() / "lib/.git"), "gitdir: ../.git/modules/lib\n");
  EXPECT_FALSE(fs::exists(dst() / ".git"));
}

// A new folder inherits a setgid parent's bit (and group): that is the
// kernel's doing, not someone else's folder.
TEST_F(TreeTest, TargetBelowASetgidFolderGetsEveryFolder) {
  file("a/b/f.c", "x; // c\n");
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  if ((modeOf(shared) & S_ISGID) == 0) GTEST_SKIP() << "no setgid folders here";
  const Outcome outcome = tree({}, src(), shared / "out");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(slurp(shared / "out/a/b/f.c"), "x; \r\n");
}

// Trees too deep for any path to name: made and checked one folder at a
// time, through descriptors.
class DeepTreeTest : public TreeTest {
 protected:
  // `depth` folders named `name`, one in the other, below the source, each
  // holding f.c.
  void makeChain(const std::string& name, size_t depth) const {
    int at = ::open(src().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t level = 0; level < depth && at >= 0; ++level) {
      ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
      const int down = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(at);
      at = down;
      const int f = ::openat(at, "f.c", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_EQ(::write(f, "x; // c\n", 8), 8);
      ::close(f);
    }
    ASSERT_GE(at, 0);
    ::close(at);
  }

  // The levels of the copy below the target whose f.c is the cleaned line,
  // counted from the top until one is not.
  size_t levelsWritten(const std::string& name) const {
    size_t levels = 0;
    int at = ::open(dst().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (at >= 0) {
      const int down = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(at);
      at = down;
      if (at < 0) break;
      char bytes[16] = {};
      const int f = ::openat(at, "f.c", O_RDONLY | O_CLOEXEC);
      const ssize_t got = f >= 0 ? ::read(f, bytes, sizeof bytes) : -1;
      if (f >= 0) ::close(f);
      if (std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0) != "x; \r\n") break;
      ++levels;
    }
    if (at >= 0) ::close(at);
    return levels;
  }

  // rm takes trees of any depth apart; the test folder's own clean-up names paths.
  void TearDown() override {
    const std::string command = "rm -rf '" + src().string() + "' '" + dst().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
};

// Only the open-file limit bounds the depth: the walk holds a descriptor a
// level and keeps nothing on the call stack for one, so a stack of 2 MiB, a
// quarter of the usual, is plenty however deep the tree.
TEST_F(DeepTreeTest, TwelveThousandLevelsAreWrittenWithinTheOpenFileLimit) {
  constexpr size_t kDepth = 12000;
  struct rlimit files {};
  struct rlimit stack {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &stack), 0);
  const rlim_t wanted = kDepth + 256;
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < wanted) {
    GTEST_SKIP() << "the open-file limit cannot be raised to " << wanted;
  }
  makeChain("d", kDepth);
  const rlimit moreFiles{std::max(files.rlim_cur, wanted), files.rlim_max};
  const rlimit smallStack{std::min(stack.rlim_cur, rlim_t{2} << 20), stack.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &moreFiles), 0);
  ASSERT_EQ(::setrlimit(RLIMIT_STACK, &smallStack), 0);
  const Outcome outcome = tree();
  ::setrlimit(RLIMIT_STACK, &stack);
  ::setrlimit(RLIMIT_NOFILE, &files);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err.substr(0, 400);
  EXPECT_EQ(levelsWritten("d"), kDepth);
}

// Each entry holds its own name, not its path: a tree 2,000 levels deep
// with names of 250 bytes, whose paths together take a gigabyte, is written
// under a limit of 400 MB of address space.
TEST_F(DeepTreeTest, LongNamesDeepDownCostTheirOwnLengthNotTheirPaths) {
#ifdef MCUCLEAN_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  constexpr size_t kDepth = 2000;
  const std::string name(250, 'n');
  makeChain(name, kDepth);
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
  const rlimit lowered{rlim_t{400} << 20, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &lowered), 0);
  const Outcome outcome = tree({"--jobs", "1"});
  ::setrlimit(RLIMIT_AS, &limit);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err.substr(0, 400);
  EXPECT_EQ(levelsWritten(name), kDepth);
}

TEST_F(TreeTest, OneJobAndFourJobsWriteTheSameTree) {
  std::mt19937 random(8);
  const std::vector<std::string> suffixes = {"c", "h", "asm", "pas", "txt", "bin", "CPP"};
  const std::vector<std::string> pieces = {"x = 1;", " // c", " /* b", " */",     " ; a",
                                           "\r\n",   "\n",    "'q;'",  "\"s//\"", "\0\xff"};
  for (int i = 0; i < 120; ++i) {
    std::string bytes;
    const size_t count = random() % 400;
    for (size_t k = 0; k < count; ++k) bytes += pieces[random() % pieces.size()];
    file(mcuclean::test::joined("d", i % 7, "/e", i % 3, "/f", i, ".",
                                suffixes[random() % suffixes.size()]),
         bytes);
  }
  const Outcome one = tree({"--jobs", "1"}, src(), dir_ / "one");
  const Outcome four = tree({"--jobs", "4"}, src(), dir_ / "four");
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(four.exitCode, 0) << four.err;
  EXPECT_EQ(one.err, four.err);
  const auto oneTree = snapshot(dir_ / "one");
  EXPECT_EQ(oneTree.size(), 120u + 7 + 21);
  EXPECT_TRUE(oneTree == snapshot(dir_ / "four"));
}

// More jobs than the open-file limit holds run as fewer: the tree is the
// one a single job writes, with no file failed for want of a descriptor.
TEST_F(TreeTest, MoreJobsThanTheOpenFileLimitHoldsWriteTheSameTree) {
  for (int i = 0; i < 2000; ++i) {
    file(mcuclean::test::joined("d", i % 8, "/f", i, ".c"), "x = 1; // c\n");
  }
  const Outcome one = tree({"--jobs", "1"}, src(), dir_ / "one");
  struct rlimit files {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit lowered{std::min<rlim_t>(files.rlim_cur, 64), files.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const Outcome many = tree({"--jobs", "1024"}, src(), dir_ / "many");
  ::setrlimit(RLIMIT_NOFILE, &files);
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(many.exitCode, 0) << many.err.substr(0, 400);
  EXPECT_EQ(one.err, many.err);
  EXPECT_TRUE(snapshot(dir_ / "one") == snapshot(dir_ / "many"));
}

TEST_F(TreeTest, SummaryThatCannotBeWrittenMakesTheStatusTwo) {
  file("a.c", "a; // b\n");
  // Writes to /dev/full fail with ENOSPC. The tree itself is still converted in full; only the
  // status tells that the summary was lost.
  EXPECT_EQ(tree({}, src(), dst(), "/dev/full").exitCode, 2);
  EXPECT_EQ(slurp(dst() / "a.c"), singleForm("cpp", "a.c"));
}

// Each row sets up folders under `dir` and returns SOURCE_DIR and TARGET_DIR.
struct Refusal {
  // Becomes the last part of the test's name, so it may hold only letters and digits and must
  // differ from row to row.
  const char* name;
  std::function<std::pair<fs::path, fs::path>(const fs::path& dir)> setUp;
};

class TreeRefusal : public TreeTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TreeRefusal, RefusesWithOneLineBeforeWritingAnything) {
  // Written before setUp is called, because one row uses src/a.c as its source.
  file("a.c", "a; // b\n");
  const auto [source, target] = GetParam().setUp(dir_);
  // Taken after setUp, so the folders and links a row creates count as the state before the run.
  // It covers all of dir_, which also shows changes to the source or beside the target.
  const auto before = snapshot(dir_);
  const Outcome outcome = tree({}, source, target);
  // Status 1 stands for a run refused at the start. Status 2, as other tests here expect, is for a
  // run that went ahead but failed in part.
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_TRUE(snapshot(dir_) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, TreeRefusal,
    ::testing::Values(
        Refusal{"SourceMissing",
                [](const fs::path& d) { return std::pair(d / "none", d / "out"); }},
        Refusal{"SourceIsAFile",
                [](const fs::path& d) { return std::pair(d / "src/a.c", d / "out"); }},
        Refusal{"TargetIsTheSource",
                [](const fs::path& d) { return std::pair(d / "src", d / "src"); }},
        Refusal{"TargetIsTheSourceByAnotherPath",
                [](const fs::path& d) { return std::pair(d / "src", d / "src/../src/"); }},
        Refusal{"TargetInsideTheSource",
                [](const fs::path& d) { return std::pair(d / "src", d / "src/out"); }},
        Refusal{"TargetInsideTheSourceThroughALink",
                [](const fs::path& d) {
                  // alias leads to src, so alias/deeper/out would be created as src/deeper/out
                  // although its text does not begin with the source's path.
                  fs::create_directory_symlink(d / "src", d / "alias");
                  return std::pair(d / "src", d / "alias/deeper/out");
                }},
        Refusal{"SourceInsideTheTarget", [](const fs::path& d) { return std::pair(d / "src", d); }},
        Refusal{"TargetNotEmpty",
                [](const fs::path& d) {
                  fs::create_directories(d / "out/old");
                  return std::pair(d / "src", d / "out");
                }},
        Refusal{"TargetIsAFile",
                [](const fs::path& d) {
                  std::ofstream(d / "out") << "x";
                  return std::pair(d / "src", d / "out");
                }},
        // ".." after a name that does not exist yet is taken as the kernel
        // takes it, not as text to cancel the name.
        Refusal{"TargetThroughAMissingFolderIsNotEmpty",
                [](const fs::path& d) {
                  // build does not exist. Once it did, build/../clean would be the clean folder
                  // beside src, which already holds main.c.
                  fs::create_directories(d / "clean");
                  std::ofstream(d / "clean/main.c") << "keep me";
                  return std::pair(d / "src", d / "build/../clean");
                }},
        Refusal{"TargetNewFolderUpIsTheSource",
                [](const fs::path& d) { return std::pair(d / "src", d / "src/newd/.."); }},
        Refusal{"TargetNewFolderUpHoldsTheSource",
                [](const fs::path& d) { return std::pair(d / "src", d / "newd/.."); }},
        Refusal{"TargetUpThroughALinkHoldsTheSource",
                [](const fs::path& d) {
                  // src/jump leads to elsewhere/deep, so the first ".." gives elsewhere and the
                  // second gives the folder that holds src.
                  fs::create_directories(d / "elsewhere/deep");
                  fs::create_directory_symlink(d / "elsewhere/deep", d / "src/jump");
                  return std::pair(d / "src", d / "src/jump/../..");
                }},
        Refusal{"TargetIsADanglingLink",
                [](const fs::path& d) {
                  // fs::exists follows links and reports false here, so a check by it alone would
                  // take the target for a folder still to be made.
                  fs::create_symlink(d / "nowhere", d / "out");
                  return std::pair(d / "src", d / "out");
                }}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(TreeTest, DanglingTargetLinkIsNamedAsSuch) {
  file("a.c", "a;\n");
  fs::create_symlink("nowhere", dst());
  const Outcome outcome = tree();
  EXPECT_EQ(outcome.exitCode, 1);
  // The message gives the link's own name and its stored text, so it shows the relative "nowhere"
  // and not a full path.
  EXPECT_EQ(outcome.err, dst().string() + ": the target is a link to nothing (dst -> nowhere)\n");
}

TEST_F(TreeTest, SecondRunIntoALockedTargetIsRefused) {
  file("a.c", "a;\n");
  fs::create_directories(dst());
  // The lock belongs to this open of the folder, so the program's own open of dst conflicts with
  // it. Closing the descriptor releases it.
  const int held = ::open(dst().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const Outcome outcome = tree();
  ::close(held);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, dst().string() + ": another run is writing into the target folder\n");
  // A refused run must leave nothing in the folder. This also lets the next run succeed, since a
  // target that exists is accepted only when empty.
  EXPECT_TRUE(fs::is_empty(dst()));
  EXPECT_EQ(tree().exitCode, 0);
}

TEST_F(TreeTest, PerFileMessagesComeInTheWalksOrderForEveryJobCount) {
  for (int i = 0; i < 40; ++i) {
    std::string bytes;
    for (int k = 0; k <= i % 5; ++k) bytes += "CJNE A,#';',NEXT\n";
    if (i % 3 == 0) bytes += std::string(300000, 'x') + "\n";  // slower to finish
    file(mcuclean::test::joined("d", i % 4, "/f", i, ".asm"), bytes);
  }
  const Outcome one = tree({"--warn", "--jobs", "1"}, src(), dir_ / "one");
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 40 * 3 + 1);
  for (int run = 0; run < 3; ++run) {
    const fs::path target = dir_ / ("four" + std::to_string(run));
    const Outcome four = tree({"--warn", "--jobs", "4"}, src(), target);
    EXPECT_EQ(four.err, one.err);
  }
}

struct WaitingLinesCase {
  const char* name;
  size_t heldBytes;       // what waits in memory before the temporary file takes it
  const char* temporary;  // TMPDIR; a missing folder leaves every line in memory
};

class WaitingLines : public ::testing::TestWithParam<WaitingLinesCase> {};

// Files finished out of order: their lines come out in the walk's order, the
// ones that waited in a temporary file as much as those held in memory.
TEST_P(WaitingLines, ComeOutInTheWalksOrder) {
  const WaitingLinesCase& c = GetParam();
  const char* saved = std::getenv("TMPDIR");
  const std::string savedTemporary = saved ? saved : "";
  setenv("TMPDIR", c.temporary, 1);
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  std::string fileTwo;
  {
    mcuclean::tree::Messages messages(stream, false, c.heldBytes);
    messages.expectFiles(3);
    for (int i = 0; i < 200; ++i) {
      messages.fileLine(2, mcuclean::test::joined("c", i));
      fileTwo += mcuclean::test::joined("c", i, "\n");
      if (i == 50) messages.fileLine(1, "b1");
    }
    messages.fileLine(0, "a1");
    messages.fileDone(2);
    messages.fileLine(1, "b2");
    messages.fileDone(0);
    messages.fileLine(1, "b3");
    messages.fileDone(1);
  }
  if (saved) {
    setenv("TMPDIR", savedTemporary.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::rewind(stream);
  std::string written(fileTwo.size() + 100, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), stream));
  std::fclose(stream);
  // a1 goes out at once, file 1's lines once file 0 is done, file 2's last.
  EXPECT_EQ(written, "a1\nb1\nb2\nb3\n" + fileTwo);
}

INSTANTIATE_TEST_SUITE_P(
    Held, WaitingLines,
    ::testing::Values(WaitingLinesCase{"AllInMemory", mcuclean::tree::Messages::kHeldBytes, "/tmp"},
                      WaitingLinesCase{"EveryLineSpilled", 0, "/tmp"},
                      WaitingLinesCase{"SpilledNowAndThen", 100, "/tmp"},
                      WaitingLinesCase{"NoTemporaryFolder", 0, "/nonexistent-mcuclean-folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes `stream` holds so far, whatever it still buffers.
std::string writtenTo(std::FILE* stream) {
  std::fflush(stream);
  std::string bytes(4096, '\0');
  bytes.resize(std::max<ssize_t>(0, ::pread(fileno(stream), bytes.data(), bytes.size(), 0)));
  return bytes;
}

// Lines wait in a buffer, but never past the point where they must show: the
// progress bar is drawn below every line before it, a finished file's lines
// are out before the next file is done, and a line of the run's own goes out
// at once behind them.
TEST(GatheredMessages, AreWrittenWhenTheyMustShow) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  {
    mcuclean::tree::Messages messages(stream, true);
    messages.expectFiles(3);
    messages.fileLine(0, "a1");
    messages.drawBar("[bar]");
    EXPECT_EQ(writtenTo(stream), "a1\n\r\033[K[bar]");
    messages.fileLine(0, "a2");
    messages.fileLine(1, "b1");
    messages.fileDone(0);
    EXPECT_EQ(writtenTo(stream), "a1\n\r\033[K[bar]\r\033[Ka2\nb1\n");
    messages.fileLine(1, "b2");
    messages.line("stopped");
    EXPECT_EQ(writtenTo(stream), "a1\n\r\033[K[bar]\r\033[Ka2\nb1\nb2\nstopped\n");
    messages.fileLine(1, "b3");
    messages.fileDone(1);
    messages.fileLine(2, "c1");
  }
  EXPECT_EQ(writtenTo(stream), "a1\n\r\033[K[bar]\r\033[Ka2\nb1\nb2\nstopped\nb3\nc1\n");
  std::fclose(stream);
}

struct StopCase {
  const char* name;
  int signal;
  const char* jobs;
};

class StoppedWarnRun : public TreeTest, public ::testing::WithParamInterface<StopCase> {};

// A signal in the middle of a run with many warnings: every file written has
// all its warnings shown, whole, in the walk's order, no file that was not
// written has any, and the summary comes last.
TEST_P(StoppedWarnRun, ShowsEveryWarningOfTheFilesWrittenInOrder) {
  constexpr int kFiles = 100;
  constexpr int kLines = 200;
  std::string bytes;
  for (int k = 0; k < kLines; ++k) bytes += "CJNE A,#';',NEXT\n";
  char name[16];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "f%03d.asm", i);
    file(name, bytes);
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t pid = mcuclean::test::startCli(
      {"--tree", "--warn", "--jobs", GetParam().jobs, src(), dst()},
      [&](posix_spawn_file_actions_t* actions) {
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(actions, pipeFds[0]);
      });
  ::close(pipeFds[1]);
  // The messages of 100 files cannot fit in the pipe: the run is still going.
  char first;
  ASSERT_EQ(::read(pipeFds[0], &first, 1), 1);
  ::kill(pid, GetParam().signal);
  std::string err(1, first);
  char buffer[65536];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, got);
  ::close(pipeFds[0]);
  EXPECT_EQ(mcuclean::test::exitStatusOf(pid), 128 + GetParam().signal);

  std::vector<std::string> lines;
  for (size_t at = 0, lf; (lf = err.find('\n', at)) != std::string::npos; at = lf + 1)
    lines.push_back(err.substr(at, lf - at));
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(err.back(), '\n');
  EXPECT_NE(lines.back().find(std::string("; interrupted by ") +
                              (GetParam().signal == SIGINT ? "SIGINT" : "SIGTERM")),
            std::string::npos)
      << lines.back();
  lines.pop_back();
  // The warnings, file by file, each file's lines 1 to kLines.
  std::vector<int> shown;
  for (size_t n = 0; n < lines.size(); ++n) {
    const int file = static_cast<int>(n / kLines);
    const int line = static_cast<int>(n % kLines) + 1;
    std::snprintf(name, sizeof name, "f%03d.asm", file);
    const std::string expected =
        mcuclean::test::joined((src() / name).string(), ":", line, ":10: warning: ");
    ASSERT_EQ(lines[n].substr(0, expected.size()), expected) << n;
    if (line == 1) shown.push_back(file);
  }
  EXPECT_EQ(lines.size() % kLines, 0u) << "a file's warnings cut off";
  std::vector<int> written;
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "f%03d.asm", i);
    if (fs::exists(dst() / name)) written.push_back(i);
  }
  EXPECT_EQ(shown, written);
  EXPECT_LT(written.size(), static_cast<size_t>(kFiles));
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedWarnRun,
                         ::testing::Values(StopCase{"SigintOneJob", SIGINT, "1"},
                                           StopCase{"SigtermFourJobs", SIGTERM, "4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeTest, ControlBytesInNamesAreQuotedInMessages) {
  const std::string name = "a\033]0;TITLE\007.asm";
  file(name, "CJNE A,#';',NEXT\n");
  const Outcome outcome = tree({"--warn"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.err.find('\033'), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find(mcuclean::test::joined("'", src().string(),
                                                    "/a'$'\\033'']0;TITLE'$'\\007''.asm':1:10: ")),
            std::string::npos)
      << outcome.err;
  EXPECT_TRUE(fs::exists(dst() / name));
}

// Descriptors 1 and 2 closed by the caller: the first files the run opens
// would get them, and its messages would land inside targets.
TEST_F(TreeTest, ClosedStandardStreamsDoNotReachTheTargets) {
  for (int i = 0; i < 20; ++i) file(mcuclean::test::joined("f", i, ".asm"), "CJNE A,#';',NEXT\n");
  const pid_t pid = mcuclean::test::startCli({"--tree", "--warn", "--jobs", "1", src(), dst()},
                                             [](posix_spawn_file_actions_t* actions) {
                                               posix_spawn_file_actions_addclose(actions, 1);
                                               posix_spawn_file_actions_addclose(actions, 2);
                                             });
  EXPECT_EQ(mcuclean::test::exitStatusOf(pid), 0);
  for (int i = 0; i < 20; ++i) {
    const std::string name = mcuclean::test::joined("f", i, ".asm");
    EXPECT_EQ(slurp(dst() / name), "CJNE A,#'\r\n") << name;
  }
}

// SIGTERM while the run waits on a full message pipe: the files not yet
// started are left out, nothing temporary stays, the folders get their bits.
TEST_F(TreeTest, SigtermStopsTheRunAndCleansUp) {
  std::string bytes;
  for (int k = 0; k < 200; ++k) bytes += "CJNE A,#';',NEXT\n";
  for (int i = 0; i < 100; ++i) file("ro/f" + std::to_string(i) + ".asm", bytes);
  ::chmod((src() / "ro").c_str(), 0555);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The child's standard error becomes the pipe, and its copy of the read end is closed, so this
  // process is the only reader.
  const pid_t pid = mcuclean::test::startCli(
      {"--tree", "--warn", "--jobs", "1", src(), dst()}, [&](posix_spawn_file_actions_t* actions) {
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(actions, pipeFds[0]);
      });
  ::close(pipeFds[1]);
  // The first warning shows that the run is under way; 100 files of 200
  // warnings each cannot fit in the pipe, so it is still going.
  char first;
  ASSERT_EQ(::read(pipeFds[0], &first, 1), 1);
  ::kill(pid, SIGTERM);
  std::string err(1, first);
  char buffer[65536];
  // The pipe must be drained before waiting for the child, which could otherwise stay blocked on a
  // full pipe. The loop ends when the child exits, because this process has already closed its own
  // write end.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, got);
  ::close(pipeFds[0]);
  // 143 is 128 plus 15, the number of SIGTERM, as shells report a process ended by a signal.
  EXPECT_EQ(mcuclean::test::exitStatusOf(pid), 143);
  EXPECT_NE(err.find("; interrupted by SIGTERM, "), std::string::npos)
      << err.substr(err.size() - 200);
  size_t written = 0;
  for (const auto& entry : fs::directory_iterator(dst() / "ro")) {
    EXPECT_EQ(entry.path().filename().string().find(".mcuclean-tmp"), std::string::npos);
    ++written;
  }
  // Fewer than 100 files show that the run stopped early and did not just finish the walk before
  // it reported the signal.
  EXPECT_LT(written, 100u);
  EXPECT_EQ(modeOf(dst() / "ro"), 0555u);
}

// raw is the name as stored, shown the text expected in messages. A name without control bytes
// stays as it is, even with spaces or a quote. One control byte makes the whole name quoted:
// "it's" and a newline become 'it', an escaped quote, 's' and $'\012'.
struct Quoting {
  const char* name;
  std::string raw;
  std::string shown;
};

class QuotedName : public ::testing::TestWithParam<Quoting> {};

TEST_P(QuotedName, ShowsControlBytesAsShellEscapes) {
  EXPECT_EQ(mcuclean::quotedName(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, QuotedName,
    ::testing::Values(Quoting{"PlainUnchanged", "src/it's a file.c", "src/it's a file.c"},
                      Quoting{"Escape", "a\033b", "'a'$'\\033''b'"},
                      Quoting{"QuoteBesideControl", "it's\n", "'it'\\''s'$'\\012'"},
                      Quoting{"OnlyControl", "\001", "$'\\001'"},
                      Quoting{"Delete", "x\177", "'x'$'\\177'"},
                      // Not printable in the locale either, so no terminal reads them.
                      Quoting{"C1ControlInUtf8", std::string("x\xc2\x9b") + "2J.c",
                              "'x'$'\\302\\233''2J.c'"},
                      Quoting{"RawCsiByte", std::string("x\x9b") + "2J", "'x'$'\\233''2J'"},
                      Quoting{"InvalidUtf8", "\xff\xfe.c", "$'\\377\\376''.c'"},
                      Quoting{"CutOffCharacter", "a\xe4\xb8", "'a'$'\\344\\270'"},
                      // The tests run in C.UTF-8, where these are printable.
                      Quoting{"PrintableUtf8Unchanged", "\xe4\xb8\xad.c", "\xe4\xb8\xad.c"}),
    [](const ::testing::TestParamInfo<Quoting>& info) { return info.param.name; });

// Fails one chosen source file as a row says: its open, its reads, or the
// writes of its target (one job, so the writes that follow its open are its own).
class FailingFileSystem : public mcuclean::FileSystem {
 public:
  enum class Fault { Open, Read, Write };
  FailingFileSystem(std::string victim, Fault fault, int err)
      : victim_(std::move(victim)), fault_(fault), err_(err) {}

  int openat(int folder, const char* name, int flags, mode_t mode) override {
    // name is relative to the folder it is opened in, so the victim is given as a bare file name
    // without a path.
    const bool isVictim = victim_ == name;
    if (isVictim && fault_ == Fault::Open) {
      errno = err_;
      return -1;
    }
    const int fd = FileSystem::openat(folder, name, flags, mode);
    struct stat st {};
    // When the open failed, fstat fails on the bad descriptor too and the identity stays as it
    // was.
    if (isVictim && ::fstat(fd, &st) == 0) victimIdentity_ = {st.st_dev, st.st_ino};
    // The victim's target is opened after it; the next source ends its run.
    if ((flags & (O_ACCMODE | O_DIRECTORY)) == O_RDONLY) {
      // Only read-only opens of something other than a folder get here. Opening a target for
      // writing leaves the flag alone, so it stays set while the victim's target is written.
      writesFail_ = isVictim && fault_ == Fault::Write;
    }
    return fd;
  }
  ssize_t read(int fd, void* buf, size_t count) override {
    struct stat st {};
    // The file is recognised by device and inode, not by descriptor number. Reads of other files
    // go through to the real call.
    if (fault_ == Fault::Read && ::fstat(fd, &st) == 0 &&
        victimIdentity_ == mcuclean::FileIdentity{st.st_dev, st.st_ino}) {
      errno = err_;
      return -1;
    }
    return FileSystem::read(fd, buf, count);
  }
  ssize_t write(int fd, const void* buf, size_t count) override {
    if (writesFail_) {
      errno = err_;
      return -1;
    }
    return FileSystem::write(fd, buf, count);
  }

 private:
  std::string victim_;
  Fault fault_;
  int err_;
  mcuclean::FileIdentity victimIdentity_;  // a conversion reads through copies of the descriptor
  bool writesFail_ = false;
};

// err is the errno that the failing call sets, and text is what the message must then say after
// the file's path.
struct FileFault {
  const char* name;
  FailingFileSystem::Fault fault;
  int err;
  const char* text;
  bool stops;  // a full disk leaves the later files out
};

class TreeFileFault : public TreeTest, public ::testing::WithParamInterface<FileFault> {};

TEST_P(TreeFileFault, OtherFilesAreCompleteAndTheStatusIsTwo) {
  const FileFault& row = GetParam();
  const std::vector<std::string> names = {"a.c", "b.c", "c.c", "d.txt", "sub/e.c"};
  for (const std::string& name : names) file(name, name + " x; // comment\n/* more */ y;\n");
  // This variable does not hide the namespace alias of the same name: before "::" the compiler
  // looks only for namespaces and types, so fs::exists below still works.
  FailingFileSystem fs("b.c", row.fault, row.err);
  mcuclean::tree::Request request;
  request.source = src();
  request.target = dst();
  // The run happens in this process because a replacement file system cannot be handed to a child.
  // The object is held by pointer and must outlive the run.
  request.fileSystem = &fs;
  char* text = nullptr;
  size_t size = 0;
  std::FILE* messages = ::open_memstream(&text, &size);
  const mcuclean::tree::Summary summary = mcuclean::tree::run(request, messages);
  // open_memstream sets text and size only on a flush or close, so they are read after this. The
  // buffer then belongs to the caller, who frees it.
  std::fclose(messages);
  const std::string err(text, size);
  std::free(text);

  EXPECT_EQ(mcuclean::tree::exitStatusOf(summary, false), 2);
  EXPECT_EQ(summary.failed, 1u);
  EXPECT_NE(err.find(src().string() + "/b.c: " + row.text + "\n"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dst() / "b.c"));
  for (const std::string& name : names) {
    if (name == "b.c") continue;
    // On a full disk only a.c, finished before b.c, is there. With the other faults all files but
    // b.c are written.
    const bool written = !row.stops || name == "a.c";
    EXPECT_EQ(fs::exists(dst() / name), written) << name;
    // d.txt is copied, not cleaned, so the cpp remover's output is no measure for it.
    if (written && name != "d.txt") {
      EXPECT_EQ(slurp(dst() / name), singleForm("cpp", name)) << name;
    }
  }
  if (row.stops) {
    EXPECT_TRUE(summary.diskFull);
    // c.c, d.txt and sub/e.c were left out. b.c is counted as failed and not here.
    EXPECT_EQ(summary.notWritten, 3u);
    EXPECT_NE(err.find("disk is full"), std::string::npos) << err;
  }
  // A failed write must not leave its half-written temporary file behind in any folder of the
  // target.
  for (const auto& entry : fs::recursive_directory_iterator(dst())) {
    EXPECT_EQ(entry.path().filename().string().find(".mcuclean-tmp"), std::string::npos)
        << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, TreeFileFault,
                         ::testing::Values(FileFault{"Unreadable", FailingFileSystem::Fault::Open,
                                                     EACCES, "File access denied.", false},
                                           FileFault{"ReadFails", FailingFileSystem::Fault::Read,
                                                     EIO, "I/O error 1117.", false},
                                           FileFault{"DiskFull", FailingFileSystem::Fault::Write,
                                                     ENOSPC, "I/O error 112.", true}),
                         [](const ::testing::TestParamInfo<FileFault>& info) {
                           return info.param.name;
                         });

}  // namespace
