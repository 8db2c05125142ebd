#include "strip/io_error.h"

#include <cerrno>

#include "test_support.h"

namespace mcuclean {
namespace {

using testing::TempDirTest;

struct CodeText {
  int code;
  const char* text;
};

class IoErrorText : public ::testing::TestWithParam<CodeText> {};

TEST_P(IoErrorText, NamesTheCode) {
  EXPECT_EQ(ioErrorText(GetParam().code), GetParam().text) << "code " << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, IoErrorText,
    ::testing::Values(CodeText{2, "File not found"}, CodeText{3, "Invalid filename"},
                      CodeText{4, "Too many open files"}, CodeText{5, "File access denied"},
                      CodeText{8, "Out of memory"},
                      CodeText{100, "Read beyond end of file"}, CodeText{101, "Disk full"},
                      CodeText{106, "Invalid numeric input"}, CodeText{32, "I/O error 32"},
                      CodeText{112, "I/O error 112"}, CodeText{1117, "I/O error 1117"}));

struct BoxCase {
  const char* name;
  const char* message;
  const char* shown;
};

class ErrorBoxText : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ErrorBoxText, AppendsAFullStopAfterLettersAndDigits) {
  EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown)
      << testing::escaped(GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    ::testing::Values(BoxCase{"letter", "File not found", "File not found."},
                      BoxCase{"digit", "I/O error 32", "I/O error 32."},
                      BoxCase{"full_stop", "Done.", "Done."}, BoxCase{"empty", "", ""},
                      BoxCase{"space", "trailing ", "trailing "}, BoxCase{"bang", "Stop!", "Stop!"},
                      BoxCase{"paren", "(x)", "(x)"}, BoxCase{"slash", "a/", "a/."},
                      BoxCase{"chinese", "\xe6\x96\x87", "\xe6\x96\x87."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EInOutError, CarriesTheCodeAndItsText) {
  const EInOutError error(32);
  EXPECT_EQ(error.code(), 32);
  EXPECT_STREQ(error.what(), "I/O error 32");
}

class HostErrorCode : public TempDirTest {};

TEST_F(HostErrorCode, MissingFileIsFileNotFoundOnlyWhenItsFolderExists) {
  EXPECT_EQ(hostErrorCode(ENOENT, path("missing.asm")), 2);
  EXPECT_EQ(hostErrorCode(ENOENT, path("no-folder/missing.asm")), 3);
  EXPECT_EQ(hostErrorCode(ENOENT, "relative-missing.asm"), 2);  // the working folder exists
}

TEST(HostErrorCodeTable, MapsErrnoValues) {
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
