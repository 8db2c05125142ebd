/*
 * Checks hostErrorCode on Windows, where it accepts two kinds of input: Windows codes shifted up
 * by kWindowsErrorBase, and plain errno values. One table covers each kind.
 */
#include <cerrno>

#include "strip/file_status.h"
#include "strip/io_error.h"
#include "test_support.h"

namespace mcuclean {
namespace {

TEST(HostErrorCodeTable, KeepsWindowsCodesAndMapsTheirKin) {
  // Codes up to 123 in the list stay as they are; the rest are folded into a related one, such as
  // 39 into 112, 33 into 32, and 1 and 87 into 31.
  const struct {
    int windowsCode;
    int code;
  } rows[] = {{2, 2},       {3, 3},     {4, 4},    {5, 5},   {32, 32}, {112, 112}, {206, 206},
              {1117, 1117}, {123, 123}, {39, 112}, {33, 32}, {19, 5},  {1, 31},    {87, 31}};
  for (const auto& row : rows)
    EXPECT_EQ(hostErrorCode(kWindowsErrorBase + row.windowsCode, "x"), row.code)
        << "Windows code " << row.windowsCode;
}

TEST(HostErrorCodeTable, MapsTheCLibrarysOwnErrnoValues) {
  // What a fault-injecting file system or a write that took no byte leaves.
  const struct {
    int err;
    int code;
  } rows[] = {{ENOENT, 2},   {EMFILE, 4}, {EACCES, 5}, {ENOMEM, 8},
              {ENOSPC, 112}, {EIO, 1117}, {EINVAL, 31}};
  for (const auto& row : rows)
    EXPECT_EQ(hostErrorCode(row.err, "x"), row.code) << "errno " << row.err;
}

}  // namespace
}  // namespace mcuclean
