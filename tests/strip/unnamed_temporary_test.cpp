// The file system's unnamed temporary file, on every platform: what the tree
// form's waiting messages go into.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "strip/file_system.h"
#include "test_support.h"

namespace mcuclean {
namespace {

// The temporary folder pointed at the test's own for the test's time, under
// the names each platform reads (putenv keeps the text it is given).
class UnnamedTemporary : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // A name that was not set comes back as the folder used meanwhile.
    const std::string usual = std::filesystem::temp_directory_path().string();
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
      const char* value = std::getenv(name);
      saved_.push_back(std::string(name) + "=" + (value ? value : usual));
      pointed_.push_back(std::string(name) + "=" + temporaryFolder());
    }
    for (std::string& setting : pointed_) ::putenv(setting.data());
  }
  void TearDown() override {
    for (std::string& setting : saved_) ::putenv(setting.data());
    TempDirTest::TearDown();
  }

  // With the separator behind it, as Windows gives its own.
  std::string temporaryFolder() const { return (dir_ / "").string(); }

  size_t namesInFolder() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                             std::filesystem::directory_iterator()));
  }

  FileSystem& fs_ = hostFileSystem();

 private:
  std::vector<std::string> saved_, pointed_;
};

TEST_F(UnnamedTemporary, BytesWrittenAtOffsetsAreReadBackThere) {
  const int fd = fs_.openUnnamedTemporary();
  ASSERT_GE(fd, 0) << errno;
  EXPECT_EQ(fs_.pwrite(fd, "world", 5, 5), 5);
  EXPECT_EQ(fs_.pwrite(fd, "hello", 5, 0), 5);
  char bytes[16] = {};
  EXPECT_EQ(fs_.pread(fd, bytes, sizeof bytes, 0), 10);
  EXPECT_EQ(std::string(bytes, 10), "helloworld");
  EXPECT_EQ(fs_.pread(fd, bytes, 4, 3), 4);
  EXPECT_EQ(std::string(bytes, 4), "lowo");
  EXPECT_EQ(fs_.pread(fd, bytes, 4, 10), 0);  // at the end
  // A positioned write leaves the position where it was.
  EXPECT_EQ(fs_.lseek(fd, 0, SEEK_CUR), 0);
  EXPECT_EQ(fs_.close(fd), 0);
}

TEST_F(UnnamedTemporary, LeavesNoNameInTheTemporaryFolder) {
  int fds[3];
  for (int& fd : fds) {
    fd = fs_.openUnnamedTemporary();
    ASSERT_GE(fd, 0) << errno;
    ASSERT_EQ(fs_.pwrite(fd, "x", 1, 0), 1);
  }
  for (const int fd : fds) EXPECT_EQ(fs_.close(fd), 0);
  EXPECT_EQ(namesInFolder(), 0u);
}

TEST_F(UnnamedTemporary, MissingTemporaryFolderFails) {
  std::filesystem::remove_all(dir_);
  errno = 0;
  EXPECT_EQ(fs_.openUnnamedTemporary(), -1);
  EXPECT_NE(errno, 0);
  std::filesystem::create_directories(dir_);
}

}  // namespace
}  // namespace mcuclean
