// FileSystem's calls relative to an open folder on Windows: names opened from
// their folder's handle, links never followed, names created new, renames
// and removals relative to folders, attributes as modes, the target lock.
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "strip/file_system.h"
#include "strip/wide_text.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::TempDirTest;

constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// Holds the temporary folder open as root_, so the tests can name files relative to a folder
// handle. Many results are then checked by another route, by full path through readFile, exists or
// the Win32 attributes, so a call is not judged by its own report alone.
class WindowsFolderCalls : public TempDirTest {
 protected:
  // The base SetUp comes first because dir_ belongs to it. A failed ASSERT here makes gtest skip
  // the test body, so no test runs with a bad root_.
  void SetUp() override {
    TempDirTest::SetUp();
    root_ = fs_.openat(AT_FDCWD, utf8Of(dir_.wstring()).c_str(), kFolder, 0);
    ASSERT_GE(root_, 0) << errno;
  }
  // gtest runs TearDown even when SetUp failed, hence the check for -1. The handle is closed
  // before the base class cleans up, since an open handle can keep Windows from removing a folder.
  void TearDown() override {
    if (root_ >= 0) fs_.close(root_);
    TempDirTest::TearDown();
  }
  // The result of wideOf is dereferenced unchecked, so `name` must be UTF-8 that converts. Unlike
  // the names given to fs_, it may contain backslashes.
  std::wstring widePath(std::string_view name) const {
    return dir_.wstring() + L"\\" + *wideOf(name);
  }
  // Asks Windows by path, past FileSystem. A missing file gives INVALID_FILE_ATTRIBUTES, which has
  // all bits set and would pass a test for any single attribute, so call it only for names that
  // exist.
  DWORD attributesOf(std::string_view name) const {
    return GetFileAttributesW(widePath(name).c_str());
  }
  // Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failure the
  // caller normally sees a zeroed status, which is neither file, folder nor link. A link is
  // reported as itself, not as its target.
  FileStatus statusOf(int folder, const char* name) {
    FileStatus st{};
    EXPECT_EQ(fs_.fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW), 0) << name << " " << errno;
    return st;
  }
  // Creates `name` in `folder` anew and writes `bytes`.
  void make(int folder, const char* name, std::string_view bytes) {
    const int fd = fs_.openat(folder, name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(fd, 0) << name << " " << errno;
    ASSERT_EQ(fs_.write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(fs_.close(fd), 0);
  }

  FileSystem& fs_ = hostFileSystem();
  // -1 means not open, which TearDown relies on.
  int root_ = -1;
};

TEST_F(WindowsFolderCalls, CreatingANameAnewRefusesOneThatIsThere) {
  make(root_, "new.c", "a");
  const int again = fs_.openat(root_, "new.c", O_WRONLY | O_CREAT | O_EXCL, 0600);
  EXPECT_EQ(again, -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readFile("new.c"), "a") << "the file there must stay as it was";
  // Files and folders share one set of names, so a file also blocks a new folder of its name.
  EXPECT_EQ(fs_.mkdirat(root_, "new.c", 0700), -1);
  EXPECT_EQ(errno, EEXIST);
}

struct RefusedOpen {
  const char* name;
  const char* path;
  int flags;
  // Either an errno value or kWindowsErrorBase plus a Windows error code.
  int err;
};

class WindowsFolderOpenRefusals : public WindowsFolderCalls,
                                  public ::testing::WithParamInterface<RefusedOpen> {};

// Both names are created first, so the refusals cannot come from a missing file:
// "folder\..\file.c" would reach an existing file if the path were resolved, and "folder/x" would
// give ENOENT instead of the invalid name expected here.
TEST_P(WindowsFolderOpenRefusals, SayWhyAsPosixDoes) {
  writeFile("file.c", "x");
  ASSERT_EQ(fs_.mkdirat(root_, "folder", 0700), 0);
  EXPECT_EQ(fs_.openat(root_, GetParam().path, GetParam().flags, 0), -1);
  EXPECT_EQ(errno, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsFolderOpenRefusals,
    ::testing::Values(RefusedOpen{"MissingName", "none.c", O_RDONLY, ENOENT},
                      RefusedOpen{"FileAsAFolder", "file.c", kFolder, ENOTDIR},
                      // One name only: a separator would reach past the folder.
                      RefusedOpen{"NameWithASeparator", "folder\\..\\file.c", O_RDONLY,
                                  kWindowsErrorBase + ERROR_INVALID_NAME},
                      RefusedOpen{"NameWithASlash", "folder/x", O_RDONLY,
                                  kWindowsErrorBase + ERROR_INVALID_NAME}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsFolderCalls, FoldersAreOpenedFromTheirParentAndDotDotClimbs) {
  ASSERT_EQ(fs_.mkdirat(root_, "a", 0700), 0);
  const int a = fs_.openat(root_, "a", kFolder, 0);
  ASSERT_GE(a, 0);
  make(a, "inner.c", "in a");
  const int up = fs_.openat(a, "..", kFolder, 0);
  ASSERT_GE(up, 0) << errno;
  FileStatus rootStatus{};
  FileStatus upStatus{};
  ASSERT_EQ(fs_.fstat(root_, &rootStatus), 0);
  ASSERT_EQ(fs_.fstat(up, &upStatus), 0);
  // Compares the identity of the opened objects, not their paths: climbing from "a" must arrive at
  // the very folder that root_ holds.
  EXPECT_EQ(identityOf(upStatus), identityOf(rootStatus));
  EXPECT_TRUE(S_ISDIR(statusOf(a, "..").st_mode));
  const int inner = fs_.openat(a, "inner.c", O_RDONLY | O_NOFOLLOW, 0);
  ASSERT_GE(inner, 0) << errno;
  // Eight zeroed bytes leave a terminator after the four that are read, so the buffer can be
  // compared as a string.
  char bytes[8] = {};
  EXPECT_EQ(fs_.read(inner, bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string(bytes), "in a");
  fs_.close(inner);
  fs_.close(up);
  fs_.close(a);
}

TEST_F(WindowsFolderCalls, ListingGivesEveryNameInUtf8WhateverThePosition) {
  const std::string chinese = "\xe6\xba\x90\xe7\xa8\x8b\xe5\xba\x8f.asm";  // 源程序.asm
  make(root_, chinese.c_str(), "x");
  make(root_, "b.c", "y");
  ASSERT_EQ(fs_.mkdirat(root_, "sub", 0700), 0);
  // The first pass leaves the handle's listing position at the end. The second must still give
  // every name, so readFolder has to start over on each call.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> names;
    ASSERT_EQ(fs_.readFolder(root_, names), 0);
    // The order of a listing is not part of the check. After sorting, the Chinese name comes last
    // because its first byte, 0xe6, is above any ASCII letter.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b.c", "sub", chinese})) << "pass " << pass;
  }
  EXPECT_TRUE(S_ISREG(statusOf(root_, chinese.c_str()).st_mode));
}

TEST_F(WindowsFolderCalls, RenameReplacesRelativeToTheTargetFolder) {
  ASSERT_EQ(fs_.mkdirat(root_, "to", 0700), 0);
  const int to = fs_.openat(root_, "to", kFolder, 0);
  ASSERT_GE(to, 0);
  make(root_, ".tmp", "new");
  make(to, "name.c", "old");
  // The old name is looked up in root_ and the new one in `to`, where name.c already exists with
  // "old". The rename must replace it, and it must work while the target folder's handle is open.
  ASSERT_EQ(fs_.renameat(root_, ".tmp", to, "name.c"), 0) << errno;
  EXPECT_EQ(readFile("to\\name.c"), "new");
  EXPECT_FALSE(exists(".tmp"));
  fs_.close(to);
}

TEST_F(WindowsFolderCalls, UnlinkRemovesAReadOnlyFileAndAnEmptyFolder) {
  make(root_, "gone.c", "x");
  const int fd = fs_.openat(root_, "gone.c", O_RDONLY | O_NOFOLLOW, 0);
  ASSERT_GE(fd, 0);
  // A mode without kModeWritable sets the read-only attribute, here through a descriptor opened
  // only for reading.
  ASSERT_EQ(fs_.fchmod(fd, kModeReadable), 0) << errno;
  fs_.close(fd);
  // Makes sure the attribute is really set; otherwise the removal below would prove nothing about
  // read-only files, which Windows by default refuses to delete.
  ASSERT_NE(attributesOf("gone.c") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(fs_.unlinkat(root_, "gone.c", 0), 0) << errno;
  EXPECT_FALSE(exists("gone.c"));
  ASSERT_EQ(fs_.mkdirat(root_, "full", 0700), 0);
  writeFile("full\\x", "x");
  EXPECT_EQ(fs_.unlinkat(root_, "full", AT_REMOVEDIR), -1);
  EXPECT_EQ(errno, ENOTEMPTY);
  // The file full\x does exist, so the failure comes from the separator in the name.
  EXPECT_EQ(fs_.unlinkat(root_, "full\\x", 0), -1) << "one name only";
}

struct AttributeCase {
  const char* name;
  unsigned mode;
  DWORD attributes;  // of READONLY, HIDDEN and SYSTEM
};

class WindowsAttributesAsModes : public WindowsFolderCalls,
                                 public ::testing::WithParamInterface<AttributeCase> {};

// A tree copy gives each file the mode its source reported: the attributes
// must come back as they were.
TEST_P(WindowsAttributesAsModes, FchmodSetsWhatFstatatReports) {
  const AttributeCase& row = GetParam();
  // Each row runs on a file and on a folder, since the two differ in how they are opened and in
  // which attributes are kept.
  for (const bool folder : {false, true}) {
    const char* name = folder ? "folder" : "file.c";
    if (folder) {
      ASSERT_EQ(fs_.mkdirat(root_, name, 0700), 0);
    } else {
      make(root_, name, "x");
    }
    const int fd = fs_.openat(root_, name, folder ? kFolder : O_RDONLY | O_NOFOLLOW, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fs_.fchmod(fd, row.mode), 0) << errno;
    fs_.close(fd);
    // Wine keeps no system attribute, nor a read-only one on a folder (which
    // Windows reads as a hint for its shell alone); what it keeps must be
    // what was set.
    DWORD unkept = FILE_ATTRIBUTE_SYSTEM;
    if (folder) unkept |= FILE_ATTRIBUTE_READONLY;
    const DWORD got = attributesOf(name) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Only attributes that every host keeps are compared. For HiddenSystemReadOnly on a folder,
    // unkept holds SYSTEM and READONLY, so HIDDEN alone is checked; on a file READONLY is checked
    // as well.
    EXPECT_EQ(got & ~unkept, row.attributes & ~unkept) << name;
    if (!folder) {
      // The expected mode follows what the host kept: if the system attribute was dropped,
      // kModeSystem must be missing from the reported mode too. The mask 0777 below takes off the
      // file type bits.
      const unsigned keptMode = (got & FILE_ATTRIBUTE_SYSTEM) ? row.mode : row.mode & ~kModeSystem;
      EXPECT_EQ(statusOf(root_, name).st_mode & 0777, keptMode) << name;
    }
    // A file left read-only could stop the temporary folder from being removed, so the attributes
    // are cleared before teardown.
    SetFileAttributesW(widePath(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsAttributesAsModes,
    ::testing::Values(
        AttributeCase{"Plain", kModeReadable | kModeWritable, 0},
        AttributeCase{"ReadOnly", kModeReadable, FILE_ATTRIBUTE_READONLY},
        AttributeCase{"Hidden", kModeReadable | kModeWritable | kModeHidden, FILE_ATTRIBUTE_HIDDEN},
        AttributeCase{"HiddenSystemReadOnly", kModeReadable | kModeHidden | kModeSystem,
                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsFolderCalls, TimesSetAreTheTimesReported) {
  make(root_, "old.bin", "x");
  const int fd = fs_.openat(root_, "old.bin", O_RDONLY | O_NOFOLLOW, 0);
  ASSERT_GE(fd, 0);
  // As in POSIX, the access time comes first and the modification time second. The two differ, so
  // swapping them would show up in the check of st_mtim.
  const struct timespec times[2] = {{1234567890, 500000000}, {978307200, 0}};
  ASSERT_EQ(fs_.futimens(fd, times), 0) << errno;
  fs_.close(fd);
  const FileStatus st = statusOf(root_, "old.bin");
  // Only the modification time: Wine's access times follow the mount's.
  EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
}

// Both descriptors belong to this process and name the same folder, so the lock must go with the
// open handle and not with the process.
TEST_F(WindowsFolderCalls, ATargetLockedOnceIsRefusedToASecondLockUntilClosed) {
  ASSERT_EQ(fs_.mkdirat(root_, "target", 0700), 0);
  const int first = fs_.openat(root_, "target", kFolder, 0);
  const int second = fs_.openat(root_, "target", kFolder, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(fs_.flock(first, LOCK_EX | LOCK_NB), 0) << errno;
  // LOCK_NB makes the call fail at once; without it this line would wait for a lock that the test
  // itself holds.
  EXPECT_EQ(fs_.flock(second, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  // The run goes on working in the folder it holds.
  const int inside = fs_.openat(first, ".", kFolder, 0);
  EXPECT_GE(inside, 0) << errno;
  make(first, "a.c", "x");
  fs_.close(inside);
  // There is no explicit unlock: closing the descriptor is what must release the lock, as the next
  // call shows.
  fs_.close(first);
  EXPECT_EQ(fs_.flock(second, LOCK_EX | LOCK_NB), 0) << errno;
  fs_.close(second);
}

struct LinkCase {
  const char* name;
  const char* text;  // as readlinkat gives it
};

class WindowsLinks : public WindowsFolderCalls, public ::testing::WithParamInterface<LinkCase> {};

// Where links can be made, what readlinkat gives makes the same link again,
// and it is never followed; where they cannot (no privilege; Wine makes no
// reparse points at all), the refusal says so and leaves nothing behind.
TEST_P(WindowsLinks, AreMadeFromTheirTextOrRefusedAsNotMadeHere) {
  // The targets of the first two rows exist, so when opening those links fails below, the link
  // itself is the cause and not a missing target.
  make(root_, "main.asm", "x");
  ASSERT_EQ(fs_.mkdirat(root_, "lib", 0700), 0);
  const std::string text = GetParam().text;
  if (fs_.symlinkat(text.c_str(), root_, "link") != 0) {
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_FALSE(exists("link"));
    GTEST_SKIP() << "this system makes no such link here (Wine makes none)";
  }
  char read[512];
  const ssize_t got = fs_.readlinkat(root_, "link", read, sizeof read);
  ASSERT_GT(got, 0) << errno;
  // readlinkat writes no terminator, so the string is built from the returned length. The trailing
  // backslash of "lib\" must come back as well.
  EXPECT_EQ(std::string(read, static_cast<size_t>(got)), text);
  EXPECT_TRUE(S_ISLNK(statusOf(root_, "link").st_mode));
  EXPECT_EQ(fs_.openat(root_, "link", O_RDONLY | O_NOFOLLOW, 0), -1);
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  // Must fail even for the link to lib, whose target is a real folder.
  EXPECT_EQ(fs_.openat(root_, "link", kFolder, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsLinks,
                         ::testing::Values(LinkCase{"RelativeToAFile", "main.asm"},
                                           LinkCase{"RelativeToAFolder", "lib\\"},
                                           LinkCase{"Dangling", "no\\such\\file"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsFolderCalls, ReadingALinkOfAPlainFileIsInvalid) {
  make(root_, "plain.c", "x");
  char text[16];
  EXPECT_EQ(fs_.readlinkat(root_, "plain.c", text, sizeof text), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace mcuclean
