// The suffix lists people read (the help text, the README, the manual page)
// say what the table of removers makes the tree form do.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "strip/removers.h"

namespace {

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs of blanks and line breaks read as one blank, as a reader sees them.
std::string flowed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return out;
}

std::string helpText() {
  std::FILE* pipe = ::popen(MCUCLEAN_CLI " --help", "r");
  std::string text;
  char chunk[4096];
  for (size_t n; pipe && (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  if (pipe) ::pclose(pipe);
  return text;
}

std::string suffixList(const mcuclean::RemoverInfo& info) {
  std::string list;
  for (std::string_view suffix : info.treeSuffixes) {
    if (!list.empty()) list += ' ';
    list += suffix;
  }
  return list;
}

TEST(DocumentedSuffixes, HelpReadmeAndManualPageNameTheTreeMapOfEachRemover) {
  const std::string help = flowed(helpText());
  const std::string readme = flowed(fileText(MCUCLEAN_SOURCE_DIR "/README.md"));
  const std::string manual = fileText(MCUCLEAN_SOURCE_DIR "/packaging/mcuclean-cli.1");
  ASSERT_FALSE(help.empty());
  for (const mcuclean::RemoverInfo& info : mcuclean::removers()) {
    const std::string list = suffixList(info);
    EXPECT_NE(help.find(std::string(info.name) + ": " + list), std::string::npos) << list;
    EXPECT_NE(readme.find("`" + list + "`"), std::string::npos) << list;
    EXPECT_NE(manual.find(".BR \"" + list + "\""), std::string::npos) << list;
  }
}

TEST(DocumentedSuffixes, HelpNamesTheSuffixEachRemoverTakes) {
  const std::string help = flowed(helpText());
  for (const mcuclean::RemoverInfo& info : mcuclean::removers()) {
    EXPECT_NE(help.find("--" + std::string(info.name)), std::string::npos);
    EXPECT_NE(help.find("(SOURCE ending in " + std::string(info.ownSuffix) + " or txt)"),
              std::string::npos)
        << info.name;
  }
}

}  // namespace
