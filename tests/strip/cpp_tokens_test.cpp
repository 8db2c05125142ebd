#include "strip/cpp_tokens.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;

// Code made of what numbers, identifiers and prefixes are made of, with
// quotes among them.
std::string randomCode(std::mt19937& random, size_t size) {
  static const std::string kBytes = "1109aexEpP+-._'\"uR8 (;\x80";
  std::string text;
  for (size_t i = 0; i < size; ++i) text.push_back(kBytes[random() % kBytes.size()]);
  return text;
}

TEST(TokenReader, AgreesWithThePlainRuleAtEveryQuote) {
  std::mt19937 random(123);
  for (int round = 0; round < 3000; ++round) {
    const std::string code = randomCode(random, random() % 60);
    const char* from = code.data();
    TokenReader reader(from);
    for (const char* q = from; q < from + code.size(); ++q) {
      if (*q != '\'' && *q != '"') continue;
      const TokenBefore plain = tokenBefore(from, q);
      const TokenBefore read = reader.before(q);
      ASSERT_EQ(read.start, plain.start) << escaped(code) << " at " << q - from;
      ASSERT_EQ(read.number, plain.number) << escaped(code) << " at " << q - from;
    }
  }
}

struct TokenCase {
  const char* code;  // ends right before the quote asked about
  const char* token;
  bool number;
};

class TokenBeforeQuote : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenBeforeQuote, NamesThePrefixOrNumber) {
  const TokenCase& c = GetParam();
  const std::string code = std::string(c.code) + "'";
  const char* q = code.data() + code.size() - 1;
  const TokenBefore token = TokenReader(code.data()).before(q);
  const std::string found = token.start ? std::string(token.start, q) : "";
  EXPECT_EQ(found, c.token) << c.code;
  EXPECT_EQ(token.number, c.number) << c.code;
}

INSTANTIATE_TEST_SUITE_P(Rows, TokenBeforeQuote,
                         ::testing::Values(TokenCase{"x = u8", "u8", false},
                                           TokenCase{"n = 1'000", "1'000", true},
                                           TokenCase{"f = 1.5e+3", "1.5e+3", true},
                                           TokenCase{"a + ", "", false},
                                           TokenCase{"0x1'ff", "0x1'ff", true}));

}  // namespace
}  // namespace mcuclean
