// A plain reading of Configuration Wizard items, independent of the core's:
// what the IDE's dialog would show must be the same before and after the
// comments are removed with --keep-wizard.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "strip/convert.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::readWholeFile;
using testing::TempDirTest;

struct WizardItem {
  size_t line;            // counted from 1
  std::string tag;        // between '<' and '>', e.g. "o1.2..4", "0=", "/h"
  std::string text;       // the text behind the tag up to the next tag, trimmed
  std::string modifiers;  // ranges, arithmetic and formats that follow it, e.g. "<1-8><#-1>"
  bool operator==(const WizardItem&) const = default;
};

std::ostream& operator<<(std::ostream& os, const WizardItem& item) {
  return os << item.line << " <" << item.tag << "> '" << item.text << "' " << item.modifiers;
}

std::string trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

bool isModifier(std::string_view tag) {
  if (tag.empty()) return false;
  if (tag[0] == '#' || tag.substr(0, 2) == "f.") return true;
  const bool numberFirst = std::isdigit(static_cast<unsigned char>(tag[0])) || tag[0] == '-';
  return numberFirst && tag.back() != '=';
}

// Every line whose comment (from the first `marker`) stands inside a section
// and starts with a tag gives its tags as items.
std::vector<WizardItem> wizardItems(std::string_view file, std::string_view marker) {
  std::vector<WizardItem> items;
  bool inSection = false;
  size_t number = 0;
  for (size_t begin = 0; begin < file.size();) {
    const size_t lf = std::min(file.find('\n', begin), file.size());
    std::string line(file.substr(begin, lf - begin));
    std::erase(line, '\r');
    begin = lf + 1;
    ++number;
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    std::string_view comment = std::string_view(line).substr(at + marker.size());
    if (comment.find("<<< Use Configuration Wizard in Context Menu >>>") != comment.npos) {
      inSection = true;
      continue;
    }
    if (!inSection) continue;
    if (comment.find("<<< end of configuration section >>>") != comment.npos) {
      inSection = false;
      continue;
    }
    comment.remove_prefix(std::min(comment.size(), comment.find_first_not_of(" \t/;")));
    if (comment.empty() || comment[0] != '<') continue;
    for (size_t open = comment.find('<'); open != comment.npos;) {
      const size_t close = comment.find('>', open);
      if (close == comment.npos) break;
      const std::string tag = trimmed(comment.substr(open + 1, close - open - 1));
      const size_t next = comment.find('<', close);
      if (isModifier(tag) && !items.empty() && items.back().line == number) {
        items.back().modifiers += "<" + tag + ">";
      } else {
        items.push_back({number, tag, trimmed(comment.substr(close + 1, next - close - 1)), ""});
      }
      open = next;
    }
  }
  return items;
}

struct Fixture {
  const char* file;
  Remover remover;
  const char* marker;
};

std::ostream& operator<<(std::ostream& os, const Fixture& fixture) { return os << fixture.file; }

class WizardItems : public TempDirTest, public ::testing::WithParamInterface<Fixture> {
 protected:
  std::string cleaned(const std::string& source, bool keepWizard) {
    Options options;
    options.checkFileKind = false;
    options.keep.wizard = keepWizard;
    convert(GetParam().remover, source, path("target"), options);
    return readFile("target");
  }
};

TEST_P(WizardItems, AreTheSameBeforeAndAfterKeepWizard) {
  const std::string source = std::string(MCUCLEAN_FIXTURES) + "/wizard/" + GetParam().file;
  const std::vector<WizardItem> before = wizardItems(readWholeFile(source), GetParam().marker);
  ASSERT_GE(before.size(), 4u);
  EXPECT_EQ(wizardItems(cleaned(source, true), GetParam().marker), before);
  // Without the flag they are gone: the comparison above is not vacuous.
  EXPECT_TRUE(wizardItems(cleaned(source, false), GetParam().marker).empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WizardItems,
                         ::testing::Values(Fixture{"startup.a51", Remover::A51, ";"},
                                           Fixture{"uart_config.h", Remover::Cpp, "//"},
                                           Fixture{"timer_config.h", Remover::Cpp, "//"}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::erase_if(name, [](char c) { return !std::isalnum(c); });
                           return name;
                         });

TEST(WizardItemReader, ReadsTagsTextsAndModifiers) {
  const std::vector<WizardItem> items = wizardItems(
      "// <<< Use Configuration Wizard in Context Menu >>>\n"
      "//   <o1.2..4> NWS: wait states <1-8><#-1>\n"
      "//     <0=> None <1=> Odd\n"
      "x = 1; // <i> not a comment of its own line, still an item\n"
      "// <<< end of configuration section >>>\n"
      "// <h> outside\n",
      "//");
  const std::vector<WizardItem> expected = {
      {2, "o1.2..4", "NWS: wait states", "<1-8><#-1>"},
      {3, "0=", "None", ""},
      {3, "1=", "Odd", ""},
      {4, "i", "not a comment of its own line, still an item", ""}};
  EXPECT_EQ(items, expected);
}

}  // namespace
}  // namespace mcuclean
