#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "strip/comment_keeper.h"
#include "strip/convert.h"
#include "strip/keep_rules.h"
#include "strip/wizard_tags.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using testing::TempDirTest;
using namespace std::string_literals;

struct TagRow {
  const char* text;  // a comment's text behind its marker
  wizard::Lead lead;
};

std::ostream& operator<<(std::ostream& os, const TagRow& row) { return os << escaped(row.text); }

class WizardTagRows : public ::testing::TestWithParam<TagRow> {};

TEST_P(WizardTagRows, LeadOfTheCommentText) {
  EXPECT_EQ(wizard::leadOf(GetParam().text), GetParam().lead);
}

using wizard::Lead;
INSTANTIATE_TEST_SUITE_P(
    Tags, WizardTagRows,
    ::testing::Values(TagRow{" <h> Stack Configuration", Lead::Tag}, TagRow{"</h>", Lead::Tag},
                      TagRow{" <e> Enable", Lead::Tag}, TagRow{" <e1.13> Chip select", Lead::Tag},
                      TagRow{" <e.4 USB_EN> Serial number", Lead::Tag}, TagRow{" </e>", Lead::Tag},
                      TagRow{"   <o> Stack Size (in Bytes) <0x0-0xFFFFFFFF:8>", Lead::Tag},
                      TagRow{" <o1.2..4> NWS <1-8><#-1>", Lead::Tag},
                      TagRow{" <o MODE> Mode", Lead::Tag}, TagRow{" <o2>Skip two", Lead::Tag},
                      TagRow{" <q> Check", Lead::Tag}, TagRow{" <s.126>Manufacturer", Lead::Tag},
                      TagRow{" <y FAT_FILES> Files", Lead::Tag},
                      TagRow{" <a.16 PUBLIC_KEY> Key <0..255> <f.h>", Lead::Tag},
                      TagRow{" <i> Help text", Lead::Tag}, TagRow{" <n> Notice", Lead::Tag},
                      TagRow{" <d> 5", Lead::Tag}, TagRow{"      <2=> Below Normal", Lead::Tag},
                      TagRow{" <modeOne=> Mode 1", Lead::Tag}, TagRow{" <-32..31>", Lead::Tag},
                      TagRow{" <0-100:10>", Lead::Tag}, TagRow{" <#*8>", Lead::Tag},
                      TagRow{" <f.d>", Lead::Tag}, TagRow{"// <h> after ;//", Lead::Tag},
                      TagRow{" < h >", Lead::Tag}, TagRow{" <c1> Code", Lead::CodeStart},
                      TagRow{" <!c1> Code off", Lead::CodeStart}, TagRow{" </c>", Lead::CodeEnd},
                      TagRow{" <end> of list", Lead::None}, TagRow{" <hello>", Lead::None},
                      TagRow{" <info>", Lead::None}, TagRow{" <o.> broken", Lead::None},
                      TagRow{" <o", Lead::None}, TagRow{" plain <h> later", Lead::None},
                      TagRow{" <<< end of configuration section >>>", Lead::None},
                      TagRow{" <stdio.h>", Lead::None}, TagRow{"", Lead::None}));

TEST(KeepPatterns, APatternThatDoesNotCompileIsNamed) {
  std::string error;
  EXPECT_EQ(KeepPatterns::compile({"Copyright", "x(", "y"}, error), nullptr);
  EXPECT_NE(error.find("'x('"), std::string::npos) << error;
}

TEST(KeepPatterns, MatchBytesWhateverTheEncoding) {
  std::string error;
  // "版权" in GB 2312, and a byte that is no UTF-8 anywhere.
  const auto patterns = KeepPatterns::compile({"\xb0\xe6\xc8\xa8", "^;\xff.$"}, error);
  ASSERT_NE(patterns, nullptr) << error;
  EXPECT_TRUE(patterns->anyMatches("; \xb0\xe6\xc8\xa8 2024"));
  EXPECT_TRUE(patterns->anyMatches(";\xff\x80"));
  EXPECT_FALSE(patterns->anyMatches(";\xff\x80\x80"));
  EXPECT_FALSE(patterns->anyMatches("; copyright"));
}

TEST(LicenceWords, AnyCaseAnywhere) {
  EXPECT_TRUE(holdsLicenceWord(" * (C) COPYRIGHT 2024"));
  EXPECT_TRUE(holdsLicenceWord("// spdx-license-identifier: MIT"));
  EXPECT_TRUE(holdsLicenceWord("; Licence: see LICENCE.txt"));
  EXPECT_TRUE(holdsLicenceWord("under the Apache License"));
  EXPECT_TRUE(holdsLicenceWord("unlicensed"));
  EXPECT_FALSE(holdsLicenceWord("/* Copy right: none, licencing */"));
}

struct Rules {
  bool wizard = false;
  bool header = false;
  std::vector<std::string> patterns;
};

struct KeepRow {
  const char* name;
  Remover remover;
  bool literals;
  Rules rules;
  std::string source;
  std::string target;
  size_t kept;
};

std::ostream& operator<<(std::ostream& os, const KeepRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class KeepRows : public TempDirTest, public ::testing::WithParamInterface<KeepRow> {
 protected:
  Outcome run(const KeepRow& row) {
    Options options;
    options.checkFileKind = false;
    options.literals = row.literals;
    options.keep.wizard = row.rules.wizard;
    options.keep.header = row.rules.header;
    if (!row.rules.patterns.empty()) {
      std::string error;
      options.keep.patterns = KeepPatterns::compile(row.rules.patterns, error);
      EXPECT_NE(options.keep.patterns, nullptr) << error;
    }
    writeFile("source", row.source);
    return convert(row.remover, path("source"), path("target"), options);
  }
};

TEST_P(KeepRows, WritesTheTargetAndCountsTheKeptComments) {
  const KeepRow& row = GetParam();
  const Outcome outcome = run(row);
  EXPECT_EQ(escaped(readFile("target")), escaped(row.target));
  EXPECT_EQ(outcome.keptComments, row.kept);
}

const Rules kWizard{true, false, {}};
const Rules kHeader{false, true, {}};
Rules pattern(std::string regex) { return Rules{false, false, {std::move(regex)}}; }

const std::vector<KeepRow>& textualRows() {
  static const std::vector<KeepRow> rows = {
      {"WizardInSemicolonComments", Remover::A51, false, kWizard,
       "; intro\n"
       ";  *** <<< Use Configuration Wizard in Context Menu >>> ***\n"
       "; <h> Stack Configuration\n"
       ";   <o> Stack Size (in Bytes) <0x0-0xFFFFFFFF:8>\n"
       "; </h>\n"
       "Stack_Size      EQU     0x00000400 ; bytes\n"
       "; not an item\n"
       "; <<< end of configuration section >>>\n"
       "; <o> outside again\n",
       "\r\n"
       ";  *** <<< Use Configuration Wizard in Context Menu >>> *** \r\n"
       "; <h> Stack Configuration \r\n"
       ";   <o> Stack Size (in Bytes) <0x0-0xFFFFFFFF:8> \r\n"
       "; </h> \r\n"
       "Stack_Size      EQU     0x00000400 \r\n"
       "\r\n"
       "; <<< end of configuration section >>> \r\n"
       "\r\n",
       5},
      {"WizardNestedInDoubleSlashComments", Remover::Cpp, false, kWizard,
       "// <<< Use Configuration Wizard in Context Menu >>>\n"
       "// <h> Outer\n"
       "//   <e.0> Inner enable\n"
       "//     <q> Flag\n"
       "#define FLAG 1 // one\n"
       "//   </e>\n"
       "// </h>\n",
       "// <<< Use Configuration Wizard in Context Menu >>> \r\n"
       "// <h> Outer \r\n"
       "//   <e.0> Inner enable \r\n"
       "//     <q> Flag \r\n"
       "#define FLAG 1 \r\n"
       "//   </e> \r\n"
       "// </h> \r\n",
       6},
      {"WizardInSemicolonSlashComments", Remover::A51, false, kWizard,
       ";// <<< Use Configuration Wizard in Context Menu >>>\n"
       ";//   <o> Page <0x0-0xFF>\n"
       ";//     <1=> page 1\n"
       ";// plain\n"
       ";// <<< end of configuration section >>>\n",
       ";// <<< Use Configuration Wizard in Context Menu >>> \r\n"
       ";//   <o> Page <0x0-0xFF> \r\n"
       ";//     <1=> page 1 \r\n"
       "\r\n"
       ";// <<< end of configuration section >>> \r\n",
       4},
      {"WizardWithoutEndFenceRunsToTheEnd", Remover::Delphi, false, kWizard,
       "// <h> before the section\n"
       "// <<< Use Configuration Wizard in Context Menu >>>\n"
       "// <o> Ticks <1-100>\n"
       "Ticks := 10; // ten\n"
       "// <i> last\n",
       "\r\n"
       "// <<< Use Configuration Wizard in Context Menu >>> \r\n"
       "// <o> Ticks <1-100> \r\n"
       "Ticks := 10; \r\n"
       "// <i> last \r\n",
       3},
      {"WizardCodeBlockKeepsTheCodeItComments", Remover::Cpp, false, kWizard,
       "// <<< Use Configuration Wizard in Context Menu >>>\n"
       "// <!c1> Echo\n"
       "//#define ECHO\n"
       "// </c>\n"
       "//#define GONE\n",
       "// <<< Use Configuration Wizard in Context Menu >>> \r\n"
       "// <!c1> Echo \r\n"
       "//#define ECHO \r\n"
       "// </c> \r\n"
       "\r\n",
       4},
      {"WizardTagInABlockComment", Remover::Cpp, false, kWizard,
       "// <<< Use Configuration Wizard in Context Menu >>>\n"
       "int x; /* <o> X <0-9> */ int y; /* y */\n",
       "// <<< Use Configuration Wizard in Context Menu >>> \r\n"
       "int x; /* <o> X <0-9> */ int y;  \r\n",
       2},
      {"HeaderBlockCommentOverSeveralLines", Remover::Cpp, false, kHeader,
       "/*\n * SPDX-License-Identifier: MIT\n */ int a; // a\n/* Copyright, later */\n",
       "/* \r\n * SPDX-License-Identifier: MIT \r\n */ int a; \r\n \r\n", 1},
      {"HeaderSemicolonLinesEndAtTheFirstOtherLine", Remover::A51, false, kHeader,
       "; startup.a51\n;  Copyright (c) 2024 Example\n\t; all rights reserved\n\n"
       "; Copyright again\nNOP ; x\n",
       "; startup.a51 \r\n;  Copyright (c) 2024 Example \r\n\t; all rights reserved \r\n \r\n"
       "\r\nNOP \r\n",
       3},
      {"HeaderLinesEndAtCodeWithAComment", Remover::Delphi, false, kHeader,
       "// Licence: MIT\nx := 1; // y\n// z\n", "// Licence: MIT \r\nx := 1; \r\n\r\n", 1},
      {"HeaderWithoutLicenceWordKeepsNothing", Remover::Cpp, false, kHeader,
       "// main.c\n\n// Copyright 2024\nint a;\n", "\r\n \r\n\r\nint a; \r\n", 0},
      {"HeaderIsTheFirstCommentWhereverItStands", Remover::Cpp, false, kHeader,
       "int a; /* (C) copyright */ int b; // licence\n", "int a; /* (C) copyright */ int b; \r\n",
       1},
      {"PatternAgainstABlockCommentOverSeveralLines", Remover::Cpp, false, pattern("TODO"),
       "a /* one\n two\n TODO three */ b /* four */\n",
       "a /* one \r\n two \r\n TODO three */ b  \r\n", 1},
      {"PatternSeesTheMarkerAndJoinedLines", Remover::Cpp, false, pattern("^/\\*!.*\\n.*end"),
       "/*! doc\n end */ /*! x */\n", "/*! doc \r\n end */  \r\n", 1},
      {"PatternOnSemicolonComments", Remover::A51, false, pattern("NOLINT"),
       "MOV A,B ; NOLINT\nMOV B,A ; other\n", "MOV A,B ; NOLINT \r\nMOV B,A \r\n", 1},
      {"KeptCommentStandsWhereTheBlockWas", Remover::Cpp, false, pattern("K"),
       "int/*K*/x;/*-*/y;\n", "int/*K*/x;y; \r\n", 1},
      {"NulInAKeptCommentEndsTheOutput", Remover::A51, false, pattern("k"),
       "MOV A,B ; k\0x\nNOP\0 ; k\n"s, "MOV A,B ; k\r\nNOP\r\n", 2},
      {"CommentThatNeverClosesIsKeptToTheEnd", Remover::Cpp, false, pattern("open"),
       "a; /* open\nb;\nc;", "a; /* open \r\nb; \r\nc; \r\n", 1},
      {"RulesTogetherCountEachCommentOnce", Remover::Cpp, false, Rules{true, true, {"Copyright"}},
       "// Copyright <<< Use Configuration Wizard in Context Menu >>>\n// <h> x\n",
       "// Copyright <<< Use Configuration Wizard in Context Menu >>> \r\n// <h> x \r\n", 2},
      {"NoCommentKeptWritesTheDefaultTarget", Remover::Cpp, false, kWizard,
       "a /* b\n c */ d // e\n\n", "a \r\n d \r\n \r\n", 0},
  };
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Textual, KeepRows, ::testing::ValuesIn(textualRows()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mcuclean
