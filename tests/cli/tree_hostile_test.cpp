// The tree form against a tree someone else can change while it runs: each
// race is opened on purpose through the file-system seam at the moment that
// matters, so that no test depends on timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run_cli.h"
#include "test_folder.h"
#include "tree.h"

namespace {

namespace fs = std::filesystem;

using mcuclean::test::modeOf;
using mcuclean::test::slurp;

// One call the run makes, as a hook sees it before it happens.
struct Call {
  std::string op;    // "openat", "mkdirat", "symlinkat", "renameat", "fchmod", "copy", ...
  int fd = -1;       // the folder of an *at call, the file of fchmod
  std::string name;  // the name of an *at call
  int flags = 0;     // openat's flags
};

// Hands every call to `hook` first; a hook that returns an errno value fails
// the call with it, 0 lets it go on.
class HookedFileSystem : public mcuclean::FileSystem {
 public:
  std::function<int(const Call&)> hook = [](const Call&) { return 0; };

  int openat(int folder, const char* name, int flags, mode_t mode) override {
    if (refused({"openat", folder, name, flags})) return -1;
    return FileSystem::openat(folder, name, flags, mode);
  }
  int mkdirat(int folder, const char* name, mode_t mode) override {
    if (refused({"mkdirat", folder, name})) return -1;
    return FileSystem::mkdirat(folder, name, mode);
  }
  int symlinkat(const char* text, int folder, const char* name) override {
    if (refused({"symlinkat", folder, name})) return -1;
    return FileSystem::symlinkat(text, folder, name);
  }
  int renameat(int from, const char* fromName, int to, const char* toName) override {
    if (refused({"renameat", to, toName})) return -1;
    return FileSystem::renameat(from, fromName, to, toName);
  }
  int fchmod(int fd, mode_t mode) override {
    if (refused({"fchmod", fd, ""})) return -1;
    return FileSystem::fchmod(fd, mode);
  }
  ssize_t copyFileRange(int in, off_t* inAt, int out, off_t* outAt, size_t count) override {
    if (refused({"copy", in, ""})) return -1;
    return FileSystem::copyFileRange(in, inAt, out, outAt, count);
  }

 private:
  bool refused(const Call& call) {
    const int err = hook(call);
    if (err == 0) return false;
    errno = err;
    return true;
  }
};

bool isFolder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

off_t sizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

struct InProcess {
  mcuclean::tree::Summary summary;
  std::string err;
};

class TreeHostileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(src()); }

  fs::path src() const { return dir_ / "src"; }
  fs::path dst() const { return dir_ / "dst"; }

  void file(const std::string& relative, const std::string& bytes, mode_t mode = 0644) const {
    const fs::path path = src() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
  }

  InProcess run(mcuclean::tree::Request request = {}) const {
    if (request.source.empty()) request.source = src();
    if (request.target.empty()) request.target = dst();
    request.fileSystem = &fs_;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* messages = ::open_memstream(&text, &size);
    InProcess outcome{mcuclean::tree::run(request, messages), ""};
    std::fclose(messages);
    outcome.err.assign(text, size);
    std::free(text);
    return outcome;
  }

  // Names left under the target that a run writes only for a moment.
  std::vector<std::string> temporariesLeft() const { return mcuclean::test::temporariesLeftIn(dst()); }

  mcuclean::test::TestFolder folder_{"mcuclean-hostile-test"};
  const fs::path dir_ = folder_.path();
  mutable HookedFileSystem fs_;
};

// A file opened by the writer (not a folder, not the target's temporary).
bool opensSource(const Call& call, const std::string& name) {
  return call.op == "openat" && call.name == name && (call.flags & O_DIRECTORY) == 0 &&
         (call.flags & O_CREAT) == 0;
}

TEST_F(TreeHostileTest, SourceSwappedForALinkAfterTheWalkIsNotFollowed) {
  file("race/a.txt", "a\n");
  file("race/z.txt", "z\n");
  std::ofstream(dir_ / "secret") << "root's secret\n";
  fs_.hook = [&](const Call& call) {
    if (opensSource(call, "z.txt")) {
      fs::remove(src() / "race/z.txt");
      fs::create_symlink(dir_ / "secret", src() / "race/z.txt");
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_EQ(outcome.err,
            (src() / "race/z.txt").string() + ": changed while the run went on; left out\n");
  EXPECT_FALSE(fs::exists(dst() / "race/z.txt"));
  EXPECT_EQ(slurp(dst() / "race/a.txt"), "a\n");
  EXPECT_TRUE(temporariesLeft().empty());
}

TEST_F(TreeHostileTest, SourceReplacedByAnotherFileAfterTheWalkIsLeftOut) {
  file("a.txt", "listed\n");
  fs_.hook = [&](const Call& call) {
    if (opensSource(call, "a.txt")) {
      std::ofstream(dir_ / "other") << "planted\n";
      fs::rename(dir_ / "other", src() / "a.txt");
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(outcome.summary.failed, 1u);
  EXPECT_NE(outcome.err.find("a.txt: changed while the run went on"), std::string::npos);
  EXPECT_FALSE(fs::exists(dst() / "a.txt"));
}

// The folder is held open, so the name missing in it is a missing file,
// however the folder's shown name is spelled or quoted.
TEST_F(TreeHostileTest, AFileThatVanishedAfterTheWalkIsNotFound) {
  const std::string folder = "odd\x01name";
  file(folder + "/gone.c", "g;\n");
  file(folder + "/kept.c", "k; // x\n");
  fs_.hook = [&](const Call& call) {
    if (opensSource(call, "gone.c")) fs::remove(src() / folder / "gone.c");
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_EQ(outcome.err, "'" + src().string() + "/odd'$'\\001''name/gone.c': File not found.\n");
  EXPECT_EQ(slurp(dst() / folder / "kept.c"), "k; \r\n");
}

TEST_F(TreeHostileTest, FolderSwappedForALinkAfterTheWalkIsNotEntered) {
  file("race/a.c", "a; // x\n");
  file("b.c", "b;\n");
  fs::create_directories(dir_ / "private");
  std::ofstream(dir_ / "private/a.c") << "secret; // x\n";
  fs_.hook = [&](const Call& call) {
    if (call.op == "openat" && call.name == "race" && !fs::is_symlink(src() / "race") &&
        fs::exists(dst() / "race")) {
      fs::rename(src() / "race", dir_ / "race.old");
      fs::create_directory_symlink(dir_ / "private", src() / "race");
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_EQ(outcome.err, (src() / "race").string() + ": changed while the run went on; left out\n");
  EXPECT_EQ(outcome.summary.belowFailedFolders, 1u);
  EXPECT_FALSE(fs::exists(dst() / "race/a.c"));
  EXPECT_TRUE(fs::exists(dst() / "b.c"));
}

TEST_F(TreeHostileTest, LinkPlantedUnderATemporaryNameIsNotWrittenThrough) {
  file("a.c", "a; // x\n");
  file("b.txt", "b\n");
  std::ofstream(dir_ / "victim") << "victim\n";
  ::chmod((dir_ / "victim").c_str(), 0600);
  size_t planted = 0;
  fs_.hook = [&](const Call& call) {
    if (call.op == "openat" && (call.flags & O_CREAT) != 0 && planted < 4) {
      ++planted;  // the name is taken just before the run creates it
      ::symlinkat((dir_ / "victim").c_str(), call.fd, call.name.c_str());
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  EXPECT_EQ(planted, 4u);
  EXPECT_EQ(slurp(dir_ / "victim"), "victim\n");
  EXPECT_EQ(modeOf(dir_ / "victim"), 0600u);
  EXPECT_EQ(slurp(dst() / "a.c"), "a; \r\n");
  EXPECT_EQ(slurp(dst() / "b.txt"), "b\n");
}

TEST_F(TreeHostileTest, TemporaryNamesCannotBeGuessed) {
  for (int i = 0; i < 4; ++i) file("f" + std::to_string(i) + ".txt", "x\n");
  std::vector<std::string> names;
  fs_.hook = [&](const Call& call) {
    if (call.op == "openat" && (call.flags & O_CREAT) != 0) {
      EXPECT_TRUE((call.flags & O_EXCL) && (call.flags & O_NOFOLLOW)) << call.flags;
      names.push_back(call.name);
    }
    return 0;
  };
  run();
  mcuclean::tree::Request again;
  again.target = dir_ / "again";
  run(again);
  ASSERT_EQ(names.size(), 8u);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_GE(names[i].size(), std::string(".mcuclean-tmp-").size() + 12) << names[i];
    for (size_t k = 0; k < i; ++k) EXPECT_NE(names[i], names[k]);
  }
}

TEST_F(TreeHostileTest, LinkPlantedUnderAFolderNameIsNotWrittenThrough) {
  file("d000/a.c", "a; // x\n");
  file("d001/b.c", "b;\n");
  fs::create_directories(dir_ / "private");
  fs_.hook = [&](const Call& call) {
    if (call.op == "mkdirat" && call.name == "d000") {
      ::symlinkat((dir_ / "private").c_str(), call.fd, "d000");
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_TRUE(fs::is_empty(dir_ / "private"));
  EXPECT_NE(outcome.err.find("/src/d000: changed while the run went on; left out\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(slurp(dst() / "d001/b.c"), "b; \r\n");
}

TEST_F(TreeHostileTest, FolderReplacedRightAfterItWasMadeIsNotEntered) {
  file("d/a.c", "a; // x\n");
  fs::create_directories(dir_ / "private");
  fs_.hook = [&](const Call& call) {
    // The folder made a moment ago gives way to a link before it is opened.
    if (call.op == "openat" && call.name == "d" && (call.flags & O_DIRECTORY) &&
        fs::is_directory(dst() / "d") && !fs::is_symlink(dst() / "d") &&
        fs::is_empty(dst() / "d")) {
      fs::remove(dst() / "d");
      fs::create_directory_symlink(dir_ / "private", dst() / "d");
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_TRUE(fs::is_empty(dir_ / "private"));
  EXPECT_NE(outcome.err.find("/d: changed while the run went on"), std::string::npos)
      << outcome.err;
}

// A folder put in place of the one just made, by someone who can write into
// its parent, is refused though it has the run's owner and bits: what is
// opened must be what mkdirat left under the name.
TEST_F(TreeHostileTest, FolderSwappedForAnotherFolderRightAfterItWasMadeIsNotEntered) {
  file("d/a.c", "a; // x\n");
  file("e.c", "e;\n");
  bool swapped = false;
  fs_.hook = [&](const Call& call) {
    if (!swapped && call.op == "openat" && call.name == "d" && (call.flags & O_DIRECTORY) &&
        fs::is_directory(dst() / "d")) {
      swapped = true;
      fs::rename(dst() / "d", dir_ / "made");
      ::mkdir((dst() / "d").c_str(), 0700);
    }
    return 0;
  };
  const InProcess outcome = run();
  ASSERT_TRUE(swapped);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_EQ(outcome.err, (src() / "d").string() + ": changed while the run went on; left out\n");
  EXPECT_TRUE(fs::is_empty(dst() / "d"));
  EXPECT_TRUE(fs::is_empty(dir_ / "made"));
  EXPECT_EQ(slurp(dst() / "e.c"), "e; \r\n");
}

// A file system that gives every folder an owner of its own and fixed bits,
// as a FAT mount, NFS with root_squash or a bind mount that forces an owner
// do.
class ForeignOwnerFileSystem : public HookedFileSystem {
 public:
  int fstat(int fd, struct stat* st) override { return foreign(FileSystem::fstat(fd, st), st); }
  int fstatat(int folder, const char* name, struct stat* st, int flags) override {
    return foreign(FileSystem::fstatat(folder, name, st, flags), st);
  }

 private:
  static int foreign(int result, struct stat* st) {
    if (result == 0 && S_ISDIR(st->st_mode)) {
      st->st_uid = ::geteuid() + 1;
      st->st_gid = ::getegid() + 1;
      st->st_mode = S_IFDIR | 0777;
    }
    return result;
  }
};

TEST_F(TreeHostileTest, FoldersOfAnotherOwnerAndFixedBitsFromTheFileSystemAreMade) {
  file("a/b/f.c", "x; // c\n");
  ForeignOwnerFileSystem foreign;
  mcuclean::tree::Request request;
  request.source = src();
  request.target = dst();
  request.fileSystem = &foreign;
  std::FILE* messages = std::tmpfile();
  const mcuclean::tree::Summary summary = mcuclean::tree::run(request, messages);
  std::fclose(messages);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(summary, false), 0);
  EXPECT_EQ(summary.folders, 2u);
  EXPECT_EQ(slurp(dst() / "a/b/f.c"), "x; \r\n");
}

// A target folder taken away before the run writes into it is said once;
// its files are not written, and none of them is named as failing.
TEST_F(TreeHostileTest, TargetFolderSwappedBeforeItsFilesIsSaidOnceAndItsFilesAreNotWritten) {
  constexpr int kFiles = 20;
  for (int k = 0; k < kFiles; ++k) file("d/k" + std::to_string(k) + ".c", "k; // x\n");
  file("e.c", "e;\n");
  int opens = 0;  // of "d": listed, made, then the source's and the target's for the files
  fs_.hook = [&](const Call& call) {
    if (call.op == "openat" && call.name == "d" && (call.flags & O_DIRECTORY) && ++opens == 3) {
      fs::rename(dst() / "d", dir_ / "d.moved");
      ::mkdir((dst() / "d").c_str(), 0700);
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_EQ(outcome.err, (dst() / "d").string() + ": changed while the run went on; left out\n");
  EXPECT_EQ(outcome.summary.failed, 0u);
  EXPECT_EQ(outcome.summary.belowFailedFolders, size_t{kFiles});
  EXPECT_EQ(outcome.summary.foldersFailed, 1u);
  EXPECT_TRUE(fs::is_empty(dst() / "d"));
  EXPECT_TRUE(fs::is_empty(dir_ / "d.moved"));
  EXPECT_EQ(slurp(dst() / "e.c"), "e; \r\n");
}

// A folder that cannot be made counts as a folder, and what was to go in it
// as not written: the files' count stays the files of the tree.
TEST_F(TreeHostileTest, AFolderThatCannotBeMadeIsCountedAsAFolder) {
  file("sub/a.c", "a;\n");
  file("sub/b.c", "b;\n");
  file("sub/inner/c.c", "c;\n");
  file("top.c", "t;\n");
  fs_.hook = [](const Call& call) {
    return call.op == "mkdirat" && call.name == "sub" ? ENOSPC : 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_EQ(outcome.err, (src() / "sub").string() + ": I/O error 112.\n");
  EXPECT_EQ(mcuclean::tree::summaryLine(outcome.summary),
            "4 files: 1 cleaned, 0 copied, 0 skipped, 0 failed, 3 not written; 0 folders (0 left "
            "out, 1 failed), 0 links; 3 bytes in, 5 bytes out");
}

// A source someone holds a write lock on is left out as in use, as the
// single-file form refuses it, and the rest of the tree is written.
TEST_F(TreeHostileTest, SourceLockedForWritingElsewhereIsLeftOut) {
  file("busy.c", "b; // x\n");
  file("free.c", "f; // x\n");
  const int other = ::open((src() / "busy.c").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(mcuclean::hostFileSystem().lockWholeFile(other, F_WRLCK), 0);
  const InProcess outcome = run();
  ::close(other);
  EXPECT_EQ(outcome.summary.failed, 1u);
  EXPECT_EQ(outcome.err.rfind((src() / "busy.c").string() + ": ", 0), 0u) << outcome.err;
  EXPECT_FALSE(fs::exists(dst() / "busy.c"));
  EXPECT_EQ(slurp(dst() / "free.c"), "f; \r\n");
  EXPECT_TRUE(temporariesLeft().empty());
}

// A worker holds the folders it is in open. One that someone moves away and
// replaces with a link after the worker entered it still gets the rest of its
// files; the link is never written through.
TEST_F(TreeHostileTest, TargetFolderSwappedForALinkBetweenItsFilesIsNotWrittenThrough) {
  file("d/a.c", "a; // x\n");
  file("d/b.c", "b; // x\n");
  fs::create_directories(dir_ / "private");
  fs_.hook = [&](const Call& call) {
    if (opensSource(call, "b.c") && !fs::is_symlink(dst() / "d")) {
      fs::rename(dst() / "d", dir_ / "d.moved");
      fs::create_directory_symlink(dir_ / "private", dst() / "d");
    }
    return 0;
  };
  const InProcess outcome = run();
  EXPECT_TRUE(fs::is_empty(dir_ / "private"));
  EXPECT_EQ(slurp(dir_ / "d.moved/a.c"), "a; \r\n");
  EXPECT_EQ(slurp(dir_ / "d.moved/b.c"), "b; \r\n");
  EXPECT_TRUE(temporariesLeft().empty());
}

// Each file is opened in a folder the run already holds open: the folders
// are looked up about once each, not once for every file below them, so a
// deep tree costs no more lookups per file than a flat one.
TEST_F(TreeHostileTest, FolderLookupsGrowWithTheFoldersNotWithTheFiles) {
  constexpr size_t kDepth = 30;
  constexpr size_t kFilesAtTheBottom = 40;
  std::string deep;
  for (size_t level = 0; level < kDepth; ++level) {
    deep += mcuclean::test::joined("d", level, "/");
    file(deep + "f.c", "f;\n");
  }
  for (size_t n = 0; n < kFilesAtTheBottom; ++n)
    file(deep + "g" + std::to_string(n) + ".c", "g;\n");
  size_t folderLookups = 0;
  fs_.hook = [&](const Call& call) {
    if (call.op == "openat" && (call.flags & O_DIRECTORY) != 0) ++folderLookups;
    return 0;
  };
  const InProcess outcome = run();
  ASSERT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  EXPECT_EQ(outcome.summary.cleaned, kDepth + kFilesAtTheBottom);
  // Listing, making, writing into and closing each folder: a few each.
  EXPECT_LE(folderLookups, 8 * (kDepth + 1));
}

// Holding a deep tree's folders open costs no descriptor per level: a
// tree deeper than a worker may hold is written in full under a limit on
// open descriptors that its depth on both sides would overrun.
TEST_F(TreeHostileTest, ADeepTreeIsWrittenUnderALowLimitOnOpenFiles) {
  constexpr size_t kDepth = 100;
  std::string deep;
  for (size_t level = 0; level < kDepth; ++level) {
    deep += "d/";
    file(deep + "f.c", "f; // x\n");
  }
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit lowered{kDepth + 60, limit.rlim_max};  // the walk holds one a level
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const InProcess outcome = run();
  ::setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  EXPECT_EQ(outcome.summary.cleaned, kDepth);
  EXPECT_EQ(slurp(dst() / deep / "f.c"), "f; \r\n");
}

// The mode bits a created entry gets, for a source mode and a umask.
struct ModeRow {
  const char* name;
  bool folder;
  mode_t source;
  mode_t umask;
  mode_t expected;
};

class TreeModes : public TreeHostileTest, public ::testing::WithParamInterface<ModeRow> {};

TEST_P(TreeModes, NoSetuidSetgidOrStickyAndTheUmaskApplies) {
  const ModeRow& row = GetParam();
  file("x/id", "#!/bin/sh\n");
  file("x/id.c", "int id; // x\n");
  const fs::path source = row.folder ? src() / "x" : src() / "x/id";
  ASSERT_EQ(::chmod(source.c_str(), row.source), 0);
  if (!row.folder) ::chmod((src() / "x/id.c").c_str(), row.source);
  const mode_t before = ::umask(row.umask);
  const InProcess outcome = run();
  ::umask(before);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  if (row.folder) {
    EXPECT_EQ(modeOf(dst() / "x"), row.expected);
  } else {
    EXPECT_EQ(modeOf(dst() / "x/id"), row.expected);
    EXPECT_EQ(modeOf(dst() / "x/id.c"), row.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TreeModes,
    ::testing::Values(ModeRow{"SetuidFile", false, 04755, 022, 0755},
                      ModeRow{"SetgidFile", false, 02755, 022, 0755},
                      ModeRow{"StickyFile", false, 01777, 022, 0755},
                      ModeRow{"SetgidStickyFolder", true, 03777, 022, 0755},
                      ModeRow{"UmaskOnFile", false, 0666, 077, 0600},
                      ModeRow{"UmaskOnFolder", true, 0777, 027, 0750},
                      ModeRow{"ReadOnlyFileStaysReadOnly", false, 0444, 022, 0444}),
    [](const ::testing::TestParamInfo<ModeRow>& info) { return info.param.name; });

// A call that fails as a row says; the other entries are still made.
struct SeamFault {
  const char* name;
  std::function<bool(const Call&)> fails;
  int err;
  const char* message;  // expected among the messages
};

class TreeSeamFault : public TreeHostileTest, public ::testing::WithParamInterface<SeamFault> {};

TEST_P(TreeSeamFault, TheFailureIsReportedAndTheRestIsWritten) {
  const SeamFault& row = GetParam();
  file("sub/a.c", "a; // x\n");
  file("b.txt", "b\n");
  file("c.c", "c;\n");
  fs::create_symlink("c.c", src() / "link");
  fs_.hook = [&](const Call& call) { return row.fails(call) ? row.err : 0; };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 2);
  EXPECT_GE(outcome.summary.failed + outcome.summary.foldersFailed + outcome.summary.linksFailed,
            1u);
  EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
  EXPECT_EQ(slurp(dst() / "c.c"), "c; \r\n");
  EXPECT_TRUE(temporariesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, TreeSeamFault,
    ::testing::Values(
        SeamFault{"Mkdir", [](const Call& c) { return c.op == "mkdirat" && c.name == "sub"; },
                  EACCES, "/src/sub: File access denied.\n"},
        SeamFault{"Symlink", [](const Call& c) { return c.op == "symlinkat"; }, ENOSPC,
                  "/src/link: I/O error 112.\n"},
        SeamFault{"Rename", [](const Call& c) { return c.op == "renameat" && c.name == "b.txt"; },
                  EIO, "/src/b.txt: I/O error 1117.\n"},
        SeamFault{"Copy", [](const Call& c) { return c.op == "copy"; }, EIO,
                  "/src/b.txt: I/O error 1117.\n"},
        SeamFault{"FolderBits", [](const Call& c) { return c.op == "fchmod" && isFolder(c.fd); },
                  EPERM, "/dst/sub: File access denied.\n"},
        SeamFault{"FileBits", [](const Call& c) { return c.op == "fchmod" && sizeOf(c.fd) == 2; },
                  EPERM, "/src/b.txt: File access denied.\n"}),
    [](const ::testing::TestParamInfo<SeamFault>& info) { return info.param.name; });

// Windows lets only some users make symbolic links, and some volumes hold
// none: such a link is left out with a warning, and the run has not failed.
TEST_F(TreeHostileTest, LinkTheSystemCannotMakeIsSkippedWithAWarning) {
  file("c.c", "c;\n");
  fs::create_symlink("c.c", src() / "link");
  fs::create_symlink("gone", src() / "other");
  fs_.hook = [&](const Call& call) {
    if (call.op != "symlinkat") return 0;
    return call.name == "link" ? EOPNOTSUPP : 0;
  };
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  EXPECT_NE(outcome.err.find("/src/link: warning: a link, which cannot be made here; skipped\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst() / "link")));
  EXPECT_TRUE(fs::is_symlink(dst() / "other"));
  EXPECT_NE(mcuclean::tree::summaryLine(outcome.summary).find(", 1 links (1 skipped);"),
            std::string::npos)
      << mcuclean::tree::summaryLine(outcome.summary);
}

TEST_F(TreeHostileTest, StopSignalEndsTheRunCleanly) {
  for (int i = 0; i < 6; ++i) file("ro/f" + std::to_string(i) + ".c", "x; // c\n");
  ::chmod((src() / "ro").c_str(), 0555);
  volatile std::sig_atomic_t stop = 0;
  fs_.hook = [&](const Call& call) {
    if (opensSource(call, "f2.c")) stop = SIGINT;
    return 0;
  };
  mcuclean::tree::Request request;
  request.stop = &stop;
  const InProcess outcome = run(request);
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 130);
  EXPECT_EQ(outcome.summary.cleaned, 3u);
  EXPECT_EQ(outcome.summary.notWritten, 3u);
  EXPECT_NE(mcuclean::tree::summaryLine(outcome.summary)
                .find("; interrupted by SIGINT, 3 files not written"),
            std::string::npos);
  EXPECT_TRUE(temporariesLeft().empty());
  EXPECT_EQ(modeOf(dst() / "ro"), 0555u);
  EXPECT_TRUE(fs::exists(dst() / "ro/f2.c"));
  EXPECT_FALSE(fs::exists(dst() / "ro/f3.c"));
}

TEST_F(TreeHostileTest, SparseFileKeepsItsHoles) {
  constexpr off_t kHole = off_t{64} << 20;
  { std::ofstream(src() / "disk.img", std::ios::binary) << "head"; }
  const int fd = ::open((src() / "disk.img").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "tail", 4, kHole), 4);
  ::close(fd);
  struct stat source {};
  ::stat((src() / "disk.img").c_str(), &source);
  if (source.st_blocks * 512 > kHole / 2) GTEST_SKIP() << "no holes on this file system";
  const InProcess outcome = run();
  EXPECT_EQ(mcuclean::tree::exitStatusOf(outcome.summary, false), 0) << outcome.err;
  struct stat copy {};
  ::stat((dst() / "disk.img").c_str(), &copy);
  EXPECT_EQ(copy.st_size, kHole + 4);
  EXPECT_LT(copy.st_blocks * 512, kHole / 2);
  const int copied = ::open((dst() / "disk.img").c_str(), O_RDONLY);
  char ends[8] = {};
  EXPECT_EQ(::pread(copied, ends, 4, 0), 4);
  EXPECT_EQ(::pread(copied, ends + 4, 4, kHole), 4);
  ::close(copied);
  EXPECT_EQ(std::string(ends, 8), "headtail");
}

}  // namespace
