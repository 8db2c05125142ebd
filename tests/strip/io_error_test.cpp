#include "strip/io_error.h"

#include "test_support.h"

namespace mcuclean {
namespace {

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

}  // namespace
}  // namespace mcuclean
