#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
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

#ifndef _WIN32
// An 8-bit Turkish locale, made for the test where the host can make one:
// there std::tolower folds 'I' to a dotless i and the dotted capital to 'i'.
class UnderTurkishLocale : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    const std::string folder = path("locales");
    std::filesystem::create_directory(folder);
    const std::string make =
        "localedef -i tr_TR -f ISO-8859-9 '" + folder + "/tr_TR.ISO-8859-9' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make tr_TR here";
    if (const char* previous = std::getenv("LOCPATH")) previousLocpath_ = previous;
    ::setenv("LOCPATH", folder.c_str(), 1);
    switched_ = std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9") != nullptr;
    if (!switched_) GTEST_SKIP() << "tr_TR.ISO-8859-9 cannot be set";
    // The fixture shows the fault only where the locale folds this way.
    ASSERT_NE(std::tolower('I'), 'i');
  }
  void TearDown() override {
    if (switched_) std::setlocale(LC_CTYPE, "C");
    if (previousLocpath_) {
      ::setenv("LOCPATH", previousLocpath_->c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
    TempDirTest::TearDown();
  }

 private:
  bool switched_ = false;
  std::optional<std::string> previousLocpath_;
};

TEST_F(UnderTurkishLocale, LicenceWordsFoldOnlyAsciiCapitals) {
  EXPECT_TRUE(holdsLicenceWord("/* LICENSE: MIT */"));
  EXPECT_TRUE(holdsLicenceWord("// COPYRIGHT 2024"));
  // The dotted capital I, which this locale folds to 'i'.
  const std::string dottedCapitalI =
      "/* L\xdd"
      "CENSE */";
  EXPECT_FALSE(holdsLicenceWord(dottedCapitalI));
  Options options;
  options.checkFileKind = false;
  options.keep.header = true;
  writeFile("source", "/* LICENSE: MIT */\nint a;\n");
  convert(Remover::Cpp, path("source"), path("target"), options);
  EXPECT_EQ(escaped(readFile("target")), escaped("/* LICENSE: MIT */ \r\nint a; \r\n"));
}
#else
TEST(UnderTurkishLocale, LicenceWordsFoldOnlyAsciiCapitals) {
  GTEST_SKIP() << "localedef, LOCPATH and setenv are glibc's; the folding rule is the same code";
}
#endif

struct Rules {
  bool wizard = false;
  bool header = false;
  std::vector<std::string> patterns;
};

// The reading that says where comments lie.
enum class Reading { Textual, Literals, AllComments, AllCommentsObjfpc, KeepColumns };

void setReading(Reading reading, Options& options) {
  options.literals = reading == Reading::Literals;
  options.allComments = reading == Reading::AllComments || reading == Reading::AllCommentsObjfpc ||
                        reading == Reading::KeepColumns;
  options.keepColumns = reading == Reading::KeepColumns;
  if (reading == Reading::AllCommentsObjfpc) options.pascalMode = PascalMode::ObjFpc;
}

struct KeepRow {
  const char* name;
  Remover remover;
  Reading reading;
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
    setReading(row.reading, options);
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
      {"WizardInSemicolonComments", Remover::A51, Reading::Textual, kWizard,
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
      {"WizardNestedInDoubleSlashComments", Remover::Cpp, Reading::Textual, kWizard,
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
      {"WizardInSemicolonSlashComments", Remover::A51, Reading::Textual, kWizard,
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
      {"WizardWithoutEndFenceRunsToTheEnd", Remover::Delphi, Reading::Textual, kWizard,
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
      {"WizardCodeBlockKeepsTheCodeItComments", Remover::Cpp, Reading::Textual, kWizard,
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
      {"WizardTagInABlockComment", Remover::Cpp, Reading::Textual, kWizard,
       "// <<< Use Configuration Wizard in Context Menu >>>\n"
       "int x; /* <o> X <0-9> */ int y; /* y */\n",
       "// <<< Use Configuration Wizard in Context Menu >>> \r\n"
       "int x; /* <o> X <0-9> */ int y;  \r\n",
       2},
      {"HeaderBlockCommentOverSeveralLines", Remover::Cpp, Reading::Textual, kHeader,
       "/*\n * SPDX-License-Identifier: MIT\n */ int a; // a\n/* Copyright, later */\n",
       "/* \r\n * SPDX-License-Identifier: MIT \r\n */ int a; \r\n \r\n", 1},
      {"HeaderSemicolonLinesEndAtTheFirstOtherLine", Remover::A51, Reading::Textual, kHeader,
       "; startup.a51\n;  Copyright (c) 2024 Example\n\t; all rights reserved\n\n"
       "; Copyright again\nNOP ; x\n",
       "; startup.a51 \r\n;  Copyright (c) 2024 Example \r\n\t; all rights reserved \r\n \r\n"
       "\r\nNOP \r\n",
       3},
      {"HeaderLinesEndAtCodeWithAComment", Remover::Delphi, Reading::Textual, kHeader,
       "// Licence: MIT\nx := 1; // y\n// z\n", "// Licence: MIT \r\nx := 1; \r\n\r\n", 1},
      {"HeaderWithoutLicenceWordKeepsNothing", Remover::Cpp, Reading::Textual, kHeader,
       "// main.c\n\n// Copyright 2024\nint a;\n", "\r\n \r\n\r\nint a; \r\n", 0},
      {"HeaderBlockCommentTakesNoLineCommentsAfterIt", Remover::Cpp, Reading::Textual, kHeader,
       "/* Copyright 2024 */\n// internal note\nint a;\n",
       "/* Copyright 2024 */ \r\n\r\nint a; \r\n", 1},
      {"HeaderIsTheFirstCommentWhereverItStands", Remover::Cpp, Reading::Textual, kHeader,
       "int a; /* (C) copyright */ int b; // licence\n", "int a; /* (C) copyright */ int b; \r\n",
       1},
      {"PatternAgainstABlockCommentOverSeveralLines", Remover::Cpp, Reading::Textual,
       pattern("TODO"), "a /* one\n two\n TODO three */ b /* four */\n",
       "a /* one \r\n two \r\n TODO three */ b  \r\n", 1},
      {"PatternSeesTheMarkerAndJoinedLines", Remover::Cpp, Reading::Textual,
       pattern("^/\\*!.*\\n.*end"), "/*! doc\n end */ /*! x */\n", "/*! doc \r\n end */  \r\n", 1},
      {"PatternOnSemicolonComments", Remover::A51, Reading::Textual, pattern("NOLINT"),
       "MOV A,B ; NOLINT\nMOV B,A ; other\n", "MOV A,B ; NOLINT \r\nMOV B,A \r\n", 1},
      {"KeptCommentStandsWhereTheBlockWas", Remover::Cpp, Reading::Textual, pattern("K"),
       "int/*K*/x;/*-*/y;\n", "int/*K*/x;y; \r\n", 1},
      {"CrsAreDroppedFromKeptAndRemovedComments", Remover::Cpp, Reading::Textual, pattern("K"),
       "a; // \rK\r\nb; /* x\r */ c;\r\r\nd;\n", "a; // K \r\nb;  c; \r\nd; \r\n", 1},
      {"NulInAKeptCommentEndsTheOutput", Remover::A51, Reading::Textual, pattern("k"),
       "MOV A,B ; k\0x\nNOP\0 ; k\n"s, "MOV A,B ; k\r\nNOP\r\n", 2},
      {"CommentThatNeverClosesIsKeptToTheEnd", Remover::Cpp, Reading::Textual, pattern("open"),
       "a; /* open\nb;\nc;", "a; /* open \r\nb; \r\nc; \r\n", 1},
      {"RulesTogetherCountEachCommentOnce", Remover::Cpp, Reading::Textual,
       Rules{true, true, {"Copyright"}},
       "// Copyright <<< Use Configuration Wizard in Context Menu >>>\n// <h> x\n",
       "// Copyright <<< Use Configuration Wizard in Context Menu >>> \r\n// <h> x \r\n", 2},
      {"NoCommentKeptWritesTheDefaultTarget", Remover::Cpp, Reading::Textual, kWizard,
       "a /* b\n c */ d // e\n\n", "a \r\n d \r\n \r\n", 0},
      // Lines of several comments, each closing where it opens: the pieces
      // of such a line are read back in order, kept ones put back in place.
      {"SeveralCommentsOnALineKeepTheMatchingInPlace", Remover::Cpp, Reading::Textual, pattern("K"),
       "a/*K1*/b/*x*/c/*K2*/d/*y*/e; // K3\n", "a/*K1*/bc/*K2*/de; // K3 \r\n", 3},
      {"HeaderFirstOfSeveralCommentsOnALine", Remover::Cpp, Reading::Textual, kHeader,
       "/* Copyright x */ a; /* b */ c; /* d */\n", "/* Copyright x */ a;  c;  \r\n", 1},
      {"KeptCommentsBehindANulAreCountedNotWritten", Remover::Cpp, Reading::Textual, pattern("K"),
       "a /*K*/ b \0 c /*K*/ d /*K*/\n"s, "a /*K*/ b \r\n", 3},
      {"WizardSectionWithinOneLine", Remover::Cpp, Reading::Textual, kWizard,
       "x; /* <<< Use Configuration Wizard in Context Menu >>> */ y; /* <h> A */ z; /* w */ "
       "/* </h> */ /* v */\n",
       "x; /* <<< Use Configuration Wizard in Context Menu >>> */ y; /* <h> A */ z;  /* </h> */  "
       "\r\n",
       3},
      // Comments decided on a line whose last comment goes on into the next.
      {"SeveralCommentsOnALineTheLastGoingOn", Remover::Cpp, Reading::Textual, pattern("K"),
       "a/*K1*/b/*x*/c/*K2*/d/*y\n K*/e;\n", "a/*K1*/bc/*K2*/d/*y \r\n K*/e; \r\n", 3},
      {"KeptBeforeALastCommentGoingOnDropped", Remover::Cpp, Reading::Textual, pattern("K"),
       "a/*K*/b/*K*/c/*x\n*/d;\n", "a/*K*/b/*K*/c\r\nd; \r\n", 2},
      {"DroppedBeforeALastCommentGoingOnKept", Remover::Cpp, Reading::Textual, pattern("K"),
       "a/*x*/b/*y*/c/*K\n*/d;\n", "abc/*K \r\n*/d; \r\n", 1},
      {"HeaderFirstOnALineWhoseLastGoesOn", Remover::Cpp, Reading::Textual, kHeader,
       "/* Copyright x */ a; /* b */ c; /* d\n e */ f;\n", "/* Copyright x */ a;  c; \r\n f; \r\n", 1},
      {"WizardSectionOpenedByALastCommentGoingOn", Remover::Cpp, Reading::Textual, kWizard,
       "x; /* <<< Use Configuration Wizard in Context Menu >>> */ y; /* w */ /* <h> A\n */ z; "
       "/* </h> */\n",
       "x; /* <<< Use Configuration Wizard in Context Menu >>> */ y;  /* <h> A \r\n */ z; "
       "/* </h> */ \r\n",
       3},
  };
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Textual, KeepRows, ::testing::ValuesIn(textualRows()),
                         [](const auto& info) { return std::string(info.param.name); });

const std::vector<KeepRow>& literalRows() {
  static const std::vector<KeepRow> rows = {
      {"SemicolonInQuotesStartsNoComment", Remover::A51, Reading::Literals, pattern("NOLINT"),
       "CJNE A,#';',NEXT ; NOLINT\nDB ';' ; other\n", "CJNE A,#';',NEXT ; NOLINT\r\nDB ';' \r\n",
       1},
      {"WizardItemAfterAQuotedSemicolon", Remover::A51, Reading::AllComments, kWizard,
       "; <<< Use Configuration Wizard in Context Menu >>>\nDB ';' ; <o> Char <0-255>\n",
       "; <<< Use Configuration Wizard in Context Menu >>>\r\nDB ';' ; <o> Char <0-255>\r\n", 2},
      {"DelphiSlashesInQuotes", Remover::Delphi, Reading::Literals, pattern("NOLINT"),
       "Write('//'); // NOLINT\nWrite('//'); // other\n",
       "Write('//'); // NOLINT\r\nWrite('//'); \r\n", 1},
      {"PascalBraceAndParenCommentsKeptWhole", Remover::Delphi, Reading::AllComments, pattern("K"),
       "a := 1; { K } b := 2; (* - *) c := 3; (* K *)\n",
       "a := 1; { K } b := 2;   c := 3; (* K *)\r\n", 2},
      {"PascalWizardInBraceCommentsOverLines", Remover::Delphi, Reading::AllComments, kWizard,
       "{ <<< Use Configuration Wizard in Context Menu >>> }\n"
       "{ <o> Ticks <1-100>\n"
       "  per second }\n"
       "Ticks := 10; { ten\n"
       "  } Next := 1;\n",
       "{ <<< Use Configuration Wizard in Context Menu >>> }\r\n"
       "{ <o> Ticks <1-100>\r\n"
       "  per second }\r\n"
       "Ticks := 10; \r\n"
       " Next := 1;\r\n",
       2},
      {"PascalNestedCommentKeptToItsLastCloser", Remover::Delphi, Reading::AllCommentsObjfpc,
       pattern("K"), "x { a { b } K } y { a { b } c } z\n", "x { a { b } K } y   z\r\n", 1},
      {"PascalDirectivesAreNoComments", Remover::Delphi, Reading::AllComments, pattern("K"),
       "{$IFDEF K} x; {$ENDIF} // K\n", "{$IFDEF K} x; {$ENDIF} // K\r\n", 1},
      {"PascalHeaderInABraceComment", Remover::Delphi, Reading::AllComments, kHeader,
       "{ Copyright 2024\n  Example }\nunit A; { other }\n",
       "{ Copyright 2024\r\n  Example }\r\nunit A;  \r\n", 1},
      {"PascalCommentsLeftByLiteralsStillCount", Remover::Delphi, Reading::Literals, pattern("K"),
       "x; { K } y; // K\n", "x; { K } y; // K\r\n", 2},
      {"CppBlockMarkersInAString", Remover::Cpp, Reading::Literals, pattern("keep"),
       "puts(\"/* keep */\"); /* keep */ x; /* gone */\n",
       "puts(\"/* keep */\"); /* keep */ x;  \r\n", 1},
      {"CppKeptBlockTakesThePlaceOfItsSpace", Remover::Cpp, Reading::Literals, pattern("K"),
       "int/*K*/x;/*-*/y;\n", "int/*K*/x; y;\r\n", 1},
      {"CppKeptBlockTakesThePlaceOfItsBlanks", Remover::Cpp, Reading::KeepColumns, pattern("K"),
       "int/*K*/x;/*-*/y; /* K\n */ z;\n", "int/*K*/x;     y; /* K\r\n */ z;\r\n", 2},
      {"CppSplicedLineCommentKeptOverBothLines", Remover::Cpp, Reading::Literals, pattern("K"),
       "a; // K \\\nstill comment\nb; // x \\\ngone\n",
       "a; // K \\\r\nstill comment\r\nb; \r\n\r\n", 1},
      {"CppHeaderBlockOverSeveralLines", Remover::Cpp, Reading::AllComments, kHeader,
       "/* \"Copyright\n */ int a; /* b */\n", "/* \"Copyright\r\n */ int a;  \r\n", 1},
      {"CppSplitOpenerKeptFromItsSecondByte", Remover::Cpp, Reading::Literals, pattern("K"),
       "x /\\\n/ K\n", "x /\\\r\n/ K\r\n", 1},
      // A comment formed through a splice starts at its first '/', on the
      // line before, whether it goes or stays.
      {"CppSplitOpenerGoesFromItsFirstSlash", Remover::Cpp, Reading::Literals, pattern("K"),
       "return a /\\\n/ c\n+ b;\n", "return a \\\r\n\r\n+ b;\r\n", 0},
      {"CppSplitBlockGoesFromItsFirstSlash", Remover::Cpp, Reading::AllComments, kWizard,
       "x /\\\n* c */ y\n", "x \\\r\n  y\r\n", 0},
      {"CppSplitOpenerLeavesABlankForItsFirstSlash", Remover::Cpp, Reading::KeepColumns, kHeader,
       "a /\\\n/ c\nb; /* Copyright */\n", "a  \\\r\n\r\nb;                \r\n", 0},
      {"CppSplitOpenerMatchedWithItsFirstSlash", Remover::Cpp, Reading::Literals, pattern("^// K"),
       "x /\\\n/ K\n", "x /\\\r\n/ K\r\n", 1},
      {"CppSplitBlockKeptWhole", Remover::Cpp, Reading::Literals, pattern("K"),
       "x /\\\n* K\n */ y; /\\\n* - */ z;\n", "x /\\\r\n* K\r\n */ y; \\\r\n  z;\r\n", 1},
      {"CppSplitSlashOfItsOwnGoesBehindTheSplice", Remover::Cpp, Reading::Literals, pattern("K"),
       "a /\\\n2; // K\n", "a \\\r\n/2; // K\r\n", 1},
      {"CppSplitSlashEndingTheFileStays", Remover::Cpp, Reading::Literals, pattern("K"),
       "x; // K\na /\\\n", "x; // K\r\na /\\\r\n", 1},
      {"CppSplitCloserEndsTheKeptBlock", Remover::Cpp, Reading::Literals, pattern("K"),
       "x /* K *\\\n/ y; /* - */\n", "x /* K *\\\r\n/ y;  \r\n", 1},
      {"AssemblerCommentKeptWholeOverItsCComment", Remover::Cpp, Reading::AllComments,
       pattern("NOLINT"),
       "__asm\n nop ; NOLINT /* c */ x\n nop ; other /* d */\n nop ; e /* f\n */ nop\n__endasm;\n",
       "__asm\r\n nop ; NOLINT /* c */ x\r\n nop \r\n nop \r\n nop\r\n__endasm;\r\n", 1},
      {"NulBeforeAKeptCommentIsAByte", Remover::Cpp, Reading::Literals, pattern("K"),
       "a\0b /* K */ c\n"s, "a\0b /* K */ c\r\n"s, 1},
      {"SeveralCommentsOnALineAfterAQuotedOpener", Remover::Cpp, Reading::AllComments, pattern("K"),
       "s = \"/*\"; /*K*/ t /*-*/ u /*K*/ v; // K\n", "s = \"/*\"; /*K*/ t   u /*K*/ v; // K\r\n",
       3},
      {"SeveralCommentsOnALineKeepingColumns", Remover::Cpp, Reading::KeepColumns, pattern("K"),
       "a/*K*/b/*--*/c/*K*/d /*K*/\n", "a/*K*/b      c/*K*/d /*K*/\r\n", 3},
  };
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Literal, KeepRows, ::testing::ValuesIn(literalRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeping every comment gives back every line whole, as code: the readings'
// comment pieces cover exactly what they cut, in every line a comment spans.
struct WholeRow {
  const char* name;
  Remover remover;
  Reading reading;
  std::string source;  // lines ending in LF, no NUL
};

std::ostream& operator<<(std::ostream& os, const WholeRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class KeepingEveryComment : public TempDirTest, public ::testing::WithParamInterface<WholeRow> {};

TEST_P(KeepingEveryComment, GivesBackTheSource) {
  const WholeRow& row = GetParam();
  Options options;
  options.checkFileKind = false;
  setReading(row.reading, options);
  std::string error;
  options.keep.patterns = KeepPatterns::compile({"(?s)."}, error);
  writeFile("source", row.source);
  convert(row.remover, path("source"), path("target"), options);
  // Only the default reading appends a space to each line.
  const bool blank = row.reading == Reading::Textual;
  std::string expected;
  for (size_t at = 0; at < row.source.size();) {
    const size_t lf = row.source.find('\n', at);
    const std::string line = row.source.substr(at, lf - at);
    expected += line + (blank ? " " : "") + "\r\n";
    at = lf + 1;
  }
  EXPECT_EQ(escaped(readFile("target")), escaped(expected));
}

const std::string kCppSource =
    "#include <stdio.h> // io\n"
    "int a = 1'000; /* one */ int b = 2; /* two\n"
    " * lines */ char s[] = \"/* no */ // no\"; // end\n"
    "auto r = R\"x(/* raw\n // raw )x\"; /*\n"
    "*/ int c = '/'; // spliced \\\n"
    "  still comment\n"
    "x /\\\n/ split\n"
    "y; /* split *\\\n/ z;\n";
const std::string kA51Source =
    "MOV A,#';' ; one\n"
    "DB \"it's;\" ; two ; three\n"
    "; whole line\n"
    "NOP\n";
const std::string kPascalSource =
    "{$mode objfpc} { one } (* two *) // three\n"
    "s := '{ // (*'; { over\n"
    "lines } x := 1; (* and\n"
    " more *) // end\n"
    "{ a { nested } b } (*) still *) {%H-}\n";

INSTANTIATE_TEST_SUITE_P(
    Readings, KeepingEveryComment,
    ::testing::Values(
        WholeRow{"CppTextual", Remover::Cpp, Reading::Textual, kCppSource},
        WholeRow{"CppLiterals", Remover::Cpp, Reading::Literals, kCppSource},
        WholeRow{"CppKeepColumns", Remover::Cpp, Reading::KeepColumns, kCppSource},
        WholeRow{"CppAssembler", Remover::Cpp, Reading::AllComments,
                 "__asm\n nop ; a /* b */ c\n nop ; d /* e\n f */ x ; g\n"
                 " nop ; h __endasm; y; // i\n__asm__(\"nop ; j\\n\");\n"},
        WholeRow{"A51Literals", Remover::A51, Reading::Literals, kA51Source},
        WholeRow{"PascalLiterals", Remover::Delphi, Reading::Literals, kPascalSource},
        WholeRow{"PascalAllComments", Remover::Delphi, Reading::AllComments, kPascalSource},
        WholeRow{"PascalKeepColumns", Remover::Delphi, Reading::KeepColumns, kPascalSource}),
    [](const auto& info) { return std::string(info.param.name); });

struct WarnRow {
  const char* name;
  Remover remover;
  Reading reading;
  std::string source;
  std::vector<std::string> warnings;  // "LINE:COLUMN TEXT"
  std::string target;
};

std::ostream& operator<<(std::ostream& os, const WarnRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class WarnWhileKeeping : public TempDirTest, public ::testing::WithParamInterface<WarnRow> {};

// Both readings keep by the same rules: no warning points into a comment the
// literal-aware reading keeps, while the lines around it are reported as
// without keeping.
TEST_P(WarnWhileKeeping, ReportsNoKeptComment) {
  const WarnRow& row = GetParam();
  Options options;
  options.checkFileKind = false;
  setReading(row.reading, options);
  std::string error;
  options.keep.patterns = KeepPatterns::compile({"K"}, error);
  std::vector<std::string> warnings;
  options.onWarning = [&](const Warning& warning) {
    warnings.push_back(std::to_string(warning.line) + ":" + std::to_string(warning.column) + " " +
                       warning.text);
  };
  writeFile("source", row.source);
  convert(row.remover, path("source"), path("target"), options);
  EXPECT_EQ(warnings, row.warnings);
  EXPECT_EQ(escaped(readFile("target")), escaped(row.target));
}

INSTANTIATE_TEST_SUITE_P(
    Removers, WarnWhileKeeping,
    ::testing::Values(
        WarnRow{"CppDefaultOutput",
                Remover::Cpp,
                Reading::Textual,
                "int/*K*/x;\nint/*-*/y;\na; // K \\\nb;\n",
                {"2:4 block comment between two non-blank bytes removed without a space"},
                "int/*K*/x; \r\ninty; \r\na; // K \\ \r\nb; \r\n"},
        WarnRow{"CppLiteralOutput",
                Remover::Cpp,
                Reading::Literals,
                "int/*K*/x;\nint/*-*/y;\na; // K \\\nb;\n",
                {"2:4 block comment between two non-blank bytes removed without a space"},
                "int/*K*/x;\r\nint y;\r\na; // K \\\r\nb;\r\n"},
        // The kept comments of a line that waits for its last one.
        WarnRow{"CppKeptOnALineWhoseLastGoesOn",
                Remover::Cpp,
                Reading::Textual,
                "int/*K*/x;int/*-*/y; /* K\n*/ z;\n",
                {},
                "int/*K*/x;inty; /* K \r\n*/ z; \r\n"},
        // A comment formed through a splice is kept from its first '/' on.
        WarnRow{"CppSplitOpenerKeptFromItsFirstSlash",
                Remover::Cpp,
                Reading::Literals,
                "x /\\\n/ K\ny /\\\n2;\n",
                {"3:3 '/' before a backslash-newline: the literal-aware output writes it behind "
                 "the splice, where the next line's first byte may complete a comment marker",
                 "4:1 a '/' ends the line before with a splice: the literal-aware output writes "
                 "it here"},
                "x /\\\r\n/ K\r\ny \\\r\n/2;\r\n"},
        // A kept comment leaves the backslash where it was, inside the line.
        WarnRow{"CppBackslashBeforeAKeptComment",
                Remover::Cpp,
                Reading::AllComments,
                "#define A 1 \\ // K\n#define B 2 \\ // x\nint b;\n",
                {"2:15 comment behind a backslash: once it is removed the line ends in the "
                 "backslash, and a compiler splices the next line on"},
                "#define A 1 \\ // K\r\n#define B 2 \\ \r\nint b;\r\n"},
        WarnRow{"A51QuotedSemicolonInAKeptComment",
                Remover::A51,
                Reading::Literals,
                "MOV A,#0 ; K ';'\nMOV A,#';' ; x\n",
                {"2:9 ';' inside a quoted string cuts the line here"},
                "MOV A,#0 ; K ';'\r\nMOV A,#';' \r\n"},
        // The default reading keeps no comment here: the closer it cuts still
        // shows on the next line.
        WarnRow{"PascalCloserCutInsideAKeptComment",
                Remover::Delphi,
                Reading::AllComments,
                "{ K // x }\ny := 1;\n",
                {"2:1 follows from line 1, column 5: '//' inside a { } comment cuts its closer"},
                "{ K // x }\r\ny := 1;\r\n"},
        // Of several comments on a line, only those kept take their warnings.
        WarnRow{"CppSeveralCommentsOnALine",
                Remover::Cpp,
                Reading::Textual,
                "int/*-*/x; int/*K*/y; int/*K*/z;\nint/*K*/x; int/*-*/y; int/*-*/z; /*K*/\n",
                {"1:4 block comment between two non-blank bytes removed without a space"},
                "intx; int/*K*/y; int/*K*/z; \r\nint/*K*/x; inty; intz; /*K*/ \r\n"},
        // The default output written while the Pascal reading, which holds a
        // comment over lines until it closes, decides what is kept.
        WarnRow{"PascalDefaultOutputAroundACommentOverLines",
                Remover::Delphi,
                Reading::Textual,
                "a;\n{ x\n y\n}\nb; // K\n{ y }\ns := '//'; // z\n",
                {"7:7 '//' inside a quoted string cuts the line here"},
                "a; \r\n{ x \r\n y \r\n} \r\nb; // K \r\n{ y } \r\ns := '\r\n"},
        // With no mode named, the file is read both ways, as without keeping:
        // the cut leaves the nested comment open over the lines after it.
        // The kept comment those lines run into is not reported, and the
        // last line, whose default cut starts inside quotes, reads alike
        // where comments do not nest as its comment is kept whole there.
        WarnRow{"PascalModeNobodyNamedReadBothWays",
                Remover::Delphi,
                Reading::Textual,
                "a := 1; { x { y } // z }\nb := 2;\n{ K }\ns := '//'; // K\n",
                {"1:19 '//' inside a { } comment cuts its closer (in the modes where comments "
                 "nest: fpc, objfpc)",
                 "2:1 follows from line 1, column 19: '//' inside a { } comment cuts its closer "
                 "(in the modes where comments nest: fpc, objfpc)",
                 "4:1 follows from line 1, column 19: '//' inside a { } comment cuts its closer "
                 "(in the modes where comments nest: fpc, objfpc)"},
                "a := 1; { x { y } \r\nb := 2; \r\n{ K } \r\ns := '//'; // K \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class LongLinesWhileKeeping : public TempDirTest {
 protected:
  // The target and the warnings, "LINE:COLUMN TEXT", each column counted
  // from behind `pad` bytes that start every line.
  std::pair<std::string, std::vector<std::string>> run(Remover remover, Reading reading,
                                                       const std::string& source, size_t pad) {
    Options options;
    options.checkFileKind = false;
    setReading(reading, options);
    std::string error;
    options.keep.patterns = KeepPatterns::compile({"K"}, error);
    std::vector<std::string> warnings;
    options.onWarning = [&](const Warning& warning) {
      warnings.push_back(std::to_string(warning.line) + ":" + std::to_string(warning.column - pad) +
                         " " + warning.text);
    };
    writeFile("source", source);
    convert(remover, path("source"), path("target"), options);
    return {readFile("target"), warnings};
  }
};

// A line over a mebibyte is read for the report, let go, and made again to
// be written: it comes out, and is reported, as a short one.
TEST_F(LongLinesWhileKeeping, ReportAndWriteAsShortOnes) {
  const std::string pad(size_t{3} << 19, 'x');
  for (const auto& [remover, reading, lines] :
       {std::tuple{Remover::Delphi, Reading::Textual,
                   std::vector<std::string>{" := 1; // K\n", " := '//'; // z\n", " := 2;\n"}},
        std::tuple{Remover::Delphi, Reading::AllComments,
                   std::vector<std::string>{" := 1; { K } // K\n", " := '//'; (* z *)\n"}},
        std::tuple{Remover::Delphi, Reading::AllComments,
                   std::vector<std::string>{" := 1; { K\n", " K } y := 2;\n", " := '//'; // z\n"}},
        std::tuple{Remover::Cpp, Reading::Textual,
                   std::vector<std::string>{" = 1; /* K */ y; // K\n", " = \"//\"; // z\n"}}}) {
    std::string source, padded;
    for (const std::string& line : lines) {
      source += "y" + line;
      padded += pad + line;
    }
    const auto [target, warnings] = run(remover, reading, source, 0);
    const auto [longTarget, longWarnings] = run(remover, reading, padded, pad.size() - 1);
    std::string expected;
    for (size_t at = 0; at < target.size();) {
      const size_t end = target.find('\n', at) + 1;
      expected += pad + target.substr(at + 1, end - at - 1);
      at = end;
    }
    EXPECT_TRUE(longTarget == expected) << escaped(source);
    EXPECT_EQ(longWarnings, warnings) << escaped(source);
    EXPECT_FALSE(warnings.empty()) << escaped(source);
  }
}

}  // namespace
}  // namespace mcuclean
