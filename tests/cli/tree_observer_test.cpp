// The tree run as a library call: what it tells its observer, a stop asked
// by the observer, and the look before writing (survey and preview), which
// must agree with what the run writes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_folder.h"
#include "tree.h"
#include "tree_survey.h"

namespace {

namespace fs = std::filesystem;
using mcuclean::Remover;
using mcuclean::test::pathText;
using mcuclean::test::slurp;
using mcuclean::tree::FileOutcome;

// Records everything it is told; stops the run after `stopAfter` files.
class RecordingObserver : public mcuclean::tree::RunObserver {
 public:
  // Holds its own std::string copies of the outcome's path and failure, so a test can still read
  // them after the run has returned.
  struct Done {
    size_t file;
    std::string path;
    std::optional<Remover> remover;
    FileOutcome::Status status;
    uint64_t bytesIn;
    uint64_t bytesOut;
    std::string failure;
    size_t warnings;
  };

  void filesListed(size_t files, uint64_t bytes) override {
    listedFiles = files;
    listedBytes = bytes;
  }
  void warningFound(size_t file, std::string_view path, const mcuclean::Warning& warning) override {
    // fileDone takes the same mutex, so appends made by several worker threads cannot collide.
    std::lock_guard lock(mutex_);
    // One text per warning, in the form "file path:line:column". The unmapped link in sub/d.c
    // below becomes "3 ", the root and "/sub/d.c:1:12".
    warnings.push_back(std::to_string(file) + " " + std::string(path) + ":" +
                       std::to_string(warning.line) + ":" + std::to_string(warning.column));
  }
  void fileDone(const FileOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    done.push_back({outcome.file, std::string(outcome.path), outcome.remover, outcome.status,
                    outcome.bytesIn, outcome.bytesOut, std::string(outcome.failure),
                    outcome.warnings});
    // A failed file counts as started, but one reported as NotWritten does not, so the reports
    // about left-out files never push the count towards stopAfter.
    if (outcome.status != FileOutcome::Status::NotWritten) ++started_;
  }
  void entryFailed(std::string_view path, std::string_view text) override {
    failures.push_back(std::string(path) + ": " + std::string(text));
  }
  // Takes no mutex: the count is atomic, and stopAfter is set before the run begins. With
  // stopAfter at 2, the answer turns true once the second started file has been reported.
  bool stopRequested() const override { return started_.load() >= stopAfter; }

  // Outcomes by file number.
  std::vector<Done> byFile() const {
    // Sorts a copy, because done keeps the order in which files were finished and that varies when
    // there are several jobs. It takes no lock, so call it after the run has returned.
    std::vector<Done> sorted = done;
    std::sort(sorted.begin(), sorted.end(),
              [](const Done& a, const Done& b) { return a.file < b.file; });
    return sorted;
  }

  // The default is a count no test reaches, so an observer stops nothing unless a test lowers it.
  size_t stopAfter = SIZE_MAX;
  size_t listedFiles = 0;
  uint64_t listedBytes = 0;
  std::vector<Done> done;
  std::vector<std::string> warnings;
  std::vector<std::string> failures;

 private:
  std::mutex mutex_;
  std::atomic<size_t> started_{0};
};

// Refuses to open one file name, as a file the runner may not read.
class UnreadableFile : public mcuclean::FileSystem {
 public:
  explicit UnreadableFile(std::string name) : name_(std::move(name)) {}
  int openat(int folder, const char* name, int flags, mode_t mode) override {
    // Folders and writing opens pass through, so a target file of the same name can still be
    // created. The access mode has to be masked out with O_ACCMODE, since O_RDONLY is commonly
    // zero and cannot be tested as a bit.
    if (name_ == name && (flags & O_DIRECTORY) == 0 && (flags & O_ACCMODE) == O_RDONLY) {
      // Fails the way the system call does, with errno set and -1 returned. The run turns EACCES
      // into the text "File access denied.", which the tests expect.
      errno = EACCES;
      return -1;
    }
    return FileSystem::openat(folder, name, flags, mode);
  }

 private:
  std::string name_;
};

// GoogleTest builds a new fixture for each test, so each has its own folder_. SetUp makes only
// src; dst is left for the run to create unless a test makes it first.
class TreeObserverTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(src()); }
  fs::path src() const { return folder_.path() / "src"; }
  fs::path dst() const { return folder_.path() / "dst"; }

  void file(const std::string& relative, const std::string& bytes) const {
    const fs::path path = src() / relative;
    fs::create_directories(path.parent_path());
    // Binary mode keeps \n and \r\n exactly as given, which the byte counts and comparisons rely
    // on. The temporary stream closes at the end of the statement, so the bytes are in the file
    // before a run reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  mcuclean::tree::Request request() const {
    mcuclean::tree::Request request;
    request.source = pathText(src());
    request.target = pathText(dst());
    return request;
  }

  // The request holds plain pointers to the observer and the file system, so both must outlive
  // this call.
  mcuclean::tree::Summary run(mcuclean::tree::Request request, std::string* messages = nullptr) {
    // Lies beside src and dst, not inside them, so the message file is neither listed as a source
    // nor mistaken for output.
    const fs::path written = folder_.path() / "messages";
    std::FILE* stream = std::fopen(written.string().c_str(), "w+b");
    const mcuclean::tree::Summary summary = mcuclean::tree::run(request, stream);
    // Closing flushes the stream, so it must come before the file is read back.
    std::fclose(stream);
    if (messages) *messages = slurp(written);
    fs::remove(written);
    return summary;
  }

  std::vector<std::string> temporariesLeft() const { return mcuclean::test::temporariesLeftIn(dst()); }

  mcuclean::test::TestFolder folder_{"mcuclean-observer-test"};
};

TEST_F(TreeObserverTest, EveryFileIsToldOnceWithItsOutcome) {
  file("a.asm", "MOV A,#1 ; load\n");
  file("b.bin", "\x01\x02");
  file("c.c", "int c; // gone\n");
  file("sub/d.c", "puts(\"http://x\");\n");
  // This variable does not hide the namespace alias fs: a name before :: is looked up among
  // namespaces and types only, so fs::file_size below still works.
  UnreadableFile fs("c.c");
  RecordingObserver observer;
  mcuclean::tree::Request asked = request();
  asked.fileSystem = &fs;
  asked.observer = &observer;
  asked.warn = true;
  // With three jobs the files may finish in any order, so the checks go through byFile and the
  // file numbers.
  asked.jobs = 3;
  const mcuclean::tree::Summary summary = run(asked);

  EXPECT_EQ(observer.listedFiles, 4u);
  EXPECT_EQ(observer.listedBytes, fs::file_size(src() / "a.asm") + 2 +
                                      fs::file_size(src() / "c.c") +
                                      fs::file_size(src() / "sub/d.c"));
  const std::vector<RecordingObserver::Done> done = observer.byFile();
  ASSERT_EQ(done.size(), 4u);
  const std::string root = pathText(src());
  EXPECT_EQ(done[0].path, root + "/a.asm");
  EXPECT_EQ(done[0].remover, Remover::A51);
  EXPECT_EQ(done[0].status, FileOutcome::Status::Written);
  EXPECT_EQ(done[0].bytesOut, fs::file_size(dst() / "a.asm"));
  EXPECT_EQ(done[1].path, root + "/b.bin");
  // No remover is chosen for .bin, so the file is copied as it stands and its two bytes come out
  // again.
  EXPECT_EQ(done[1].remover, std::nullopt);
  EXPECT_EQ(done[1].bytesOut, 2u);
  EXPECT_EQ(done[2].path, root + "/c.c");
  EXPECT_EQ(done[2].status, FileOutcome::Status::Failed);
  EXPECT_EQ(done[2].failure, "File access denied.");
  EXPECT_EQ(done[3].path, root + "/sub/d.c");
  EXPECT_EQ(done[3].warnings, 1u);
  EXPECT_EQ(observer.warnings, std::vector<std::string>{"3 " + root + "/sub/d.c:1:12"});
  EXPECT_EQ(summary.failed, 1u);
  // a.asm and sub/d.c. The copied b.bin is not counted as cleaned, and c.c is the one failure.
  EXPECT_EQ(summary.cleaned, 2u);
}

TEST_F(TreeObserverTest, FolderThatCannotBeMadeIsToldAsAFailedEntry) {
  file("keep/a.c", "a;\n");
  // Made in advance because the file system below refuses every mkdirat. Now the first folder that
  // cannot be made is keep, not the target itself.
  fs::create_directories(dst());
  RecordingObserver observer;
  mcuclean::tree::Request asked = request();
  asked.observer = &observer;
  class NoFolders : public mcuclean::FileSystem {
    int mkdirat(int, const char*, mode_t) override {
      errno = EACCES;
      return -1;
    }
  } fs;
  asked.fileSystem = &fs;
  const mcuclean::tree::Summary summary = run(asked);
  // The entry is named by its path in the source, although it is the target folder that could not
  // be made.
  EXPECT_EQ(observer.failures,
            std::vector<std::string>{pathText(src()) + "/keep: File access denied."});
  ASSERT_EQ(observer.done.size(), 1u);
  // Its folder's failure was told; the file itself was never tried.
  EXPECT_EQ(observer.done[0].status, FileOutcome::Status::NotWritten);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(summary, false), 2);
}

// The line that a full disk stopped the run is the only word on the files it
// left out: a window that lists the failures must be told it too.
TEST_F(TreeObserverTest, AFullDiskIsToldWithTheFilesItLeftOut) {
  for (const char* name : {"a.c", "b.c", "c.c"}) file(name, "int x; // c\n");
  RecordingObserver observer;
  mcuclean::tree::Request asked = request();
  asked.observer = &observer;
  // With one job exactly one file is in hand when the write fails. That leaves two of the three,
  // the number the message gives.
  asked.jobs = 1;
  class FullDisk : public mcuclean::FileSystem {
    ssize_t write(int, const void*, size_t) override {
      errno = ENOSPC;
      return -1;
    }
  } fs;
  asked.fileSystem = &fs;
  std::string messages;
  const mcuclean::tree::Summary summary = run(asked, &messages);
  ASSERT_TRUE(summary.diskFull) << messages;
  const std::string line = pathText(dst()) + ": the disk is full; stopped early, 2 files not written";
  // The stream gets the line with a newline, the observer gets the same text without one.
  EXPECT_NE(messages.find(line + "\n"), std::string::npos) << messages;
  EXPECT_EQ(observer.failures, std::vector<std::string>{line});
}

// The window's cancel button: no file is started after it, the file in hand
// is finished, nothing temporary stays, and the summary says so as for Ctrl-C.
TEST_F(TreeObserverTest, StopAskedByTheObserverEndsTheRunAsSigintDoes) {
  for (int i = 0; i < 6; ++i) file(mcuclean::test::joined("f", i, ".c"), "int x; // c\n");
  RecordingObserver observer;
  // f0.c and f1.c are finished, then stopRequested turns true and f2.c to f5.c are left out: 2
  // cleaned, 4 not written.
  observer.stopAfter = 2;
  mcuclean::tree::Request asked = request();
  asked.observer = &observer;
  // A second worker could have another file in hand when the stop is seen, and the exact counts
  // below would no longer hold.
  asked.jobs = 1;
  const mcuclean::tree::Summary summary = run(asked);

  EXPECT_EQ(summary.interruptedBy, SIGINT);
  EXPECT_EQ(summary.cleaned, 2u);
  EXPECT_EQ(summary.notWritten, 4u);
  // 128 plus the number of SIGINT, 2, as shells report it, though no signal is raised here.
  EXPECT_EQ(mcuclean::tree::exitStatusOf(summary, false), 130);
  EXPECT_TRUE(mcuclean::tree::summaryLine(summary).ends_with(
      "; interrupted by SIGINT, 4 files not written"))
      << mcuclean::tree::summaryLine(summary);
  const std::vector<RecordingObserver::Done> done = observer.byFile();
  ASSERT_EQ(done.size(), 6u);
  // Files left out by the stop still get an outcome each, so an observer hears about all six.
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(done[i].status, FileOutcome::Status::NotWritten) << i;
  EXPECT_TRUE(fs::exists(dst() / "f1.c"));
  EXPECT_FALSE(fs::exists(dst() / "f2.c"));
  EXPECT_TRUE(temporariesLeft().empty());
}

// The window starts each run on a thread of its own, which ends with the run;
// the worker threads a run leaves behind must not keep the next thread (or
// the process) from ending.
TEST_F(TreeObserverTest, RunsOnThreadsThatEndOneAfterAnotherAllEnd) {
  for (int i = 0; i < 64; ++i) file(mcuclean::test::joined("f", i, ".c"), "int x; // c\n");
  for (int round = 0; round < 8; ++round) {
    mcuclean::tree::Request asked = request();
    // A separate target per round, dst0 to dst7, so no round meets the output of an earlier one.
    asked.target = pathText(folder_.path() / mcuclean::test::joined("dst", round, ""));
    asked.jobs = 4;
    mcuclean::tree::Summary summary;
    std::thread runner([&] { summary = run(asked); });
    // If a leftover worker kept the thread from ending, the test would hang here instead of
    // failing a check. The join also makes it safe to read summary afterwards.
    runner.join();
    EXPECT_EQ(summary.cleaned, 64u) << "round " << round;
  }
}

TEST_F(TreeObserverTest, SurveyListsTheFilesTheRunWritesInItsOrder) {
  file("z.pas", "x;\n");
  file("a/b.ASM", "y\n");
  file("a/c.txt", "z\n");
  file(".git/HEAD", "ref\n");
  mcuclean::tree::Request asked = request();
  ASSERT_TRUE(asked.map.add("txt=cpp"));
  // Surveyed before the run, so the list cannot depend on anything the run writes.
  const mcuclean::tree::Survey survey = mcuclean::tree::surveyTree(asked);
  RecordingObserver observer;
  asked.observer = &observer;
  run(asked);

  // Four files were made, but .git/HEAD is left out by both the survey and the run.
  ASSERT_EQ(survey.files.size(), 3u);
  const std::vector<RecordingObserver::Done> done = observer.byFile();
  ASSERT_EQ(done.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(survey.files[i].shown(), done[i].path);
    EXPECT_EQ(survey.files[i].remover, done[i].remover) << done[i].path;
    EXPECT_EQ(survey.files[i].size, done[i].bytesIn);
  }
  // A folder's own files come before those of its subfolders: z.pas is 0, a/b.ASM is 1 and a/c.txt
  // is 2, which the map entry txt=cpp gives to the Cpp remover.
  EXPECT_EQ(survey.files[1].relative(), "a/b.ASM");
  EXPECT_EQ(survey.files[2].remover, Remover::Cpp);
}

TEST_F(TreeObserverTest, SurveyOfAFileRefusesWithTheRunsText) {
  file("plain", "x\n");
  mcuclean::tree::Request asked = request();
  asked.source = pathText(src() / "plain");
  const mcuclean::tree::Survey survey = mcuclean::tree::surveyTree(asked);
  EXPECT_EQ(survey.refusal, run(asked).refusal);
  // Without this check, two empty texts would count as equal and the comparison above would prove
  // nothing.
  EXPECT_FALSE(survey.refusal.empty());
  EXPECT_TRUE(survey.files.empty());
}

struct PreviewCase {
  const char* name;
  std::vector<std::string> flags;  // literals, all, columns, wizard, header, keep=REGEX, fpc
};

void applyFlags(const std::vector<std::string>& flags, mcuclean::tree::Request& request) {
  std::vector<std::string> patterns;
  for (const std::string& flag : flags) {
    if (flag == "literals") request.conversion.literals = true;
    if (flag == "all") request.conversion.allComments = true;
    if (flag == "columns") request.conversion.keepColumns = true;
    if (flag == "header") request.conversion.keep.header = true;
    if (flag == "fpc") request.conversion.pascalMode = mcuclean::PascalMode::Fpc;
    // Cuts off the five characters of "keep=", so "keep=keep me" yields the pattern "keep me". The
    // patterns are gathered first and compiled together after the loop.
    if (flag.starts_with("keep=")) patterns.push_back(flag.substr(5));
  }
  std::string error;
  if (!patterns.empty())
    request.conversion.keep.patterns = mcuclean::KeepPatterns::compile(patterns, error);
}

class PreviewMatchesRun : public TreeObserverTest,
                          public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewMatchesRun, OutputAndWarningsAreTheRunsOwn) {
  // The sources put comment marks where a reader can go astray: inside quotes, inside another
  // comment, directly between two words, and on lines with mixed endings.
  file("m.asm", "; Copyright 2020\nCJNE A,#';',X ; cmp\nNOP\n");
  file("u.pas", "{ see http://x } a := 2; // two\r\nWrite('//');\n{ (* nested *) }\n");
  file("c/k.c", "/* SPDX-License-Identifier: MIT */\nint/**/x; // keep me\r\nputs(\"//\");\n");
  // The length is given because the first byte is NUL; without it the string would end up empty.
  file("c/copy.bin", std::string("\0\x1a//", 4));
  mcuclean::tree::Request asked = request();
  applyFlags(GetParam().flags, asked);
  asked.warn = true;
  const mcuclean::tree::Survey survey = mcuclean::tree::surveyTree(asked);
  RecordingObserver observer;
  asked.observer = &observer;
  run(asked);

  std::map<std::string, size_t> warningsOf;
  for (const RecordingObserver::Done& done : observer.done) warningsOf[done.path] = done.warnings;
  for (const mcuclean::tree::SurveyedFile& surveyed : survey.files) {
    auto preview = mcuclean::tree::previewFile(asked, surveyed.relative(), surveyed.remover);
    ASSERT_TRUE(std::holds_alternative<mcuclean::tree::FilePreview>(preview)) << surveyed.shown();
    const auto& shown = std::get<mcuclean::tree::FilePreview>(preview);
    EXPECT_EQ(shown.source, slurp(src() / surveyed.relative())) << surveyed.shown();
    EXPECT_EQ(shown.output, slurp(dst() / surveyed.relative())) << surveyed.shown();
    // A path the run never reported reads as 0 here, since operator[] adds a missing entry with
    // that value.
    EXPECT_EQ(shown.warnings.size(), warningsOf[surveyed.shown()]) << surveyed.shown();
  }
}

// The last argument makes each case's name part of the test name, so names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, PreviewMatchesRun,
    ::testing::Values(PreviewCase{"Default", {}}, PreviewCase{"Literals", {"literals"}},
                      PreviewCase{"AllCommentsKeepColumnsFpc", {"all", "columns", "fpc"}},
                      PreviewCase{"KeepHeaderAndPattern", {"header", "keep=keep me", "literals"}}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return info.param.name; });

// The count in comments includes the kept ones: "// keep" and "// drop" with the pattern "keep"
// give 2 comments, 1 of them kept.
struct CommentCount {
  const char* name;
  const char* path;
  const char* bytes;
  std::vector<std::string> flags;
  size_t comments;
  size_t kept;
};

class PreviewCountsComments : public TreeObserverTest,
                              public ::testing::WithParamInterface<CommentCount> {};

TEST_P(PreviewCountsComments, AsTheReadingFindsThem) {
  const CommentCount& row = GetParam();
  file(row.path, row.bytes);
  mcuclean::tree::Request asked = request();
  applyFlags(row.flags, asked);
  const mcuclean::tree::Survey survey = mcuclean::tree::surveyTree(asked);
  ASSERT_EQ(survey.files.size(), 1u);
  auto preview = mcuclean::tree::previewFile(asked, row.path, survey.files[0].remover);
  ASSERT_TRUE(std::holds_alternative<mcuclean::tree::FilePreview>(preview));
  EXPECT_EQ(std::get<mcuclean::tree::FilePreview>(preview).comments, row.comments);
  EXPECT_EQ(std::get<mcuclean::tree::FilePreview>(preview).keptComments, row.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCountsComments,
    ::testing::Values(
        CommentCount{"A51LineComments", "a.asm", "; one\n; two\nNOP ; three\nNOP\n", {}, 3, 0},
        CommentCount{"CBlockOverLinesIsOne", "a.c", "/* a\n b\n c */ x; // d\n", {}, 2, 0},
        CommentCount{"DefaultCutInsideQuotes", "a.c", "puts(\"//\"); // x\n", {}, 1, 0},
        CommentCount{
            "LiteralsSeeOnlyTheRealOne", "a.c", "puts(\"/*\"); // x\n", {"literals"}, 1, 0},
        CommentCount{"KeptAreCountedApart", "a.c", "// keep\n// drop\n", {"keep=keep"}, 2, 1},
        CommentCount{"CopiedFileHasNone", "a.bin", "// x\n", {}, 0, 0}),
    [](const ::testing::TestParamInfo<CommentCount>& info) { return info.param.name; });

TEST_F(TreeObserverTest, PreviewNeverFollowsALink) {
  file("real/a.c", "x;\n");
  std::error_code error;
  fs::create_symlink("real", src() / "via", error);
  // Tried only if the first link was made, so error still holds the first failure when it is
  // examined below.
  if (!error) fs::create_symlink("real/a.c", src() / "b.c", error);
  // MinGW's library makes no links at all; Wine's CreateSymbolicLinkW
  // reports one made and makes none.
  if (error == std::errc::function_not_supported ||
      (!error && !(fs::is_symlink(src() / "via") && fs::is_symlink(src() / "b.c")))) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  ASSERT_FALSE(error) << error.message();
  const mcuclean::tree::Request asked = request();
  // The first path has a link as a folder on the way, the second is itself a link. Both lead to a
  // real file within the source, so the failure comes from the link and not from a missing file.
  for (const char* relative : {"via/a.c", "b.c"}) {
    auto preview = mcuclean::tree::previewFile(asked, relative, Remover::Cpp);
    ASSERT_TRUE(std::holds_alternative<mcuclean::tree::FileFailure>(preview)) << relative;
    EXPECT_EQ(std::get<mcuclean::tree::FileFailure>(preview).text,
              "changed while the run went on; left out");
  }
}

}  // namespace
