/*
 * Checks how hostErrorCode turns errno values into the program's error codes on POSIX hosts.
 * ENOENT depends on the path as well, so it is tested against a real temporary folder, while the
 * other values come from a plain table.
 */
#include <cerrno>

#include "strip/io_error.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::TempDirTest;

class HostErrorCode : public TempDirTest {};

TEST_F(HostErrorCode, MissingFileIsFileNotFoundOnlyWhenItsFolderExists) {
  EXPECT_EQ(hostErrorCode(ENOENT, path("missing.asm")), 2);
  EXPECT_EQ(hostErrorCode(ENOENT, path("no-folder/missing.asm")), 3);
  EXPECT_EQ(hostErrorCode(ENOENT, "relative-missing.asm"), 2);  // the working folder exists
}

TEST(HostErrorCodeTable, MapsErrnoValues) {
  // Several errno values share a code: EACCES, EPERM, EROFS, EISDIR and ETXTBSY all give 5.
  const struct {
    int err;
    int code;
  } rows[] = {{ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},  {EACCES, 5},         {EPERM, 5},
              {EROFS, 5},   {EISDIR, 5},  {ETXTBSY, 5}, {ENOSPC, 112},       {EDQUOT, 112},
              {EIO, 1117},  {ENXIO, 105}, {EFBIG, 31},  {ENAMETOOLONG, 206}, {EINVAL, 31}};
  for (const auto& row : rows)
    EXPECT_EQ(hostErrorCode(row.err, "/tmp/x"), row.code) << "errno " << row.err;
}

}  // namespace
}  // namespace mcuclean
