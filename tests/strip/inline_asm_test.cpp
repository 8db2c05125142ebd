#include "strip/inline_asm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strip/convert.h"
#include "strip/cpp_literal_filter.h"
#include "test_support.h"

namespace mcuclean {
namespace {

using testing::escaped;
using testing::TempDirTest;

struct AsmRow {
  const char* name;
  std::string source;
  std::string target;  // with --all-comments: every line's output and CR LF
};

std::ostream& operator<<(std::ostream& os, const AsmRow& row) {
  return os << row.name << ": " << escaped(row.source);
}

class AssemblerRows : public ::testing::TestWithParam<AsmRow> {};

// The one-step path, the byte event scan, and the per-line path agree.
TEST_P(AssemblerRows, AllCommentsRemovesAssemblerComments) {
  const AsmRow& row = GetParam();
  for (const bool quick : {true, false}) {
    auto filter = makeCppLiteralFilter(quick, false, true);
    EXPECT_EQ(escaped(testing::filterBulk(*filter, row.source)), escaped(row.target)) << quick;
    filter = makeCppLiteralFilter(quick, false, true);
    EXPECT_EQ(escaped(testing::filterPerLine(*filter, row.source)), escaped(row.target)) << quick;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cpp, AssemblerRows,
    ::testing::Values(
        AsmRow{"KeywordBlock", "__asm\n  mov a,#1 ; one\n;\n__endasm;\nx; ; two\n",
               "__asm\r\n  mov a,#1 \r\n\r\n__endasm;\r\nx; ; two\r\n"},
        AsmRow{"SemicolonInAQuoteStartsNothing",
               "__asm\n mov a,#';' ; c\n .ascii \"a;b\" ; d\n mov a,#'x ; e\n__endasm;\n",
               "__asm\r\n mov a,#';' \r\n .ascii \"a;b\" \r\n mov a,#'x ; e\r\n__endasm;\r\n"},
        AsmRow{"EndasmEndsTheComment", "__asm nop ; one __endasm; z = 3; // c\n",
               "__asm nop __endasm; z = 3; \r\n"},
        AsmRow{"EndasmInsideAQuoteEndsTheBlock", "__asm mov a,#'x ; c __endasm; y;\nz; ; w\n",
               "__asm mov a,#'x ; c __endasm; y;\r\nz; ; w\r\n"},
        AsmRow{"CCommentsInsideGoAsEver",
               "__asm\n nop ; a /* b */ c\n nop ; d /* e\n f */ mov a,b ; g\n // h\n__endasm;\n",
               "__asm\r\n nop \r\n nop \r\n mov a,b \r\n \r\n__endasm;\r\n"},
        AsmRow{"SplicedCommentStays", "__asm\n nop ; c \\\n next\n__endasm;\n",
               "__asm\r\n nop ; c \\\r\n next\r\n__endasm;\r\n"},
        AsmRow{"PragmaBlock",
               "#pragma asm\n mov a,#0 ; c\n__endasm ; d\n#  pragma  endasm\nx; ; e\n",
               "#pragma asm\r\n mov a,#0 \r\n__endasm \r\n#  pragma  endasm\r\nx; ; e\r\n"},
        AsmRow{"KeywordInAStringOrCommentOpensNothing", "s = \"__asm\"; // __asm\nx; ; d\n",
               "s = \"__asm\"; \r\nx; ; d\r\n"},
        AsmRow{"LongerIdentifiersAreNoKeywords", "my__asm x; ; d\n__asmx; ; e\n#pragma asmx\n; f\n",
               "my__asm x; ; d\r\n__asmx; ; e\r\n#pragma asmx\r\n; f\r\n"},
        // GNU C's asm: ';' separates instructions in its strings, and the
        // statement opens no block.
        AsmRow{"CallStringsKeepTheirSemicolons", "__asm__(\"nop; nop\"); z; // w\n",
               "__asm__(\"nop; nop\"); z; \r\n"},
        AsmRow{"AsmLabelOpensNoBlock", "extern int baz __asm(\"bazfn\");\nint x; ; // y\n",
               "extern int baz __asm(\"bazfn\");\r\nint x; ; \r\n"},
        AsmRow{"QualifiedAsmStatementOpensNoBlock",
               "__asm __volatile__ (\"fsqrt\" : \"=t\"(r) : \"0\"(x));\nr; ; x\n",
               "__asm __volatile__ (\"fsqrt\" : \"=t\"(r) : \"0\"(x));\r\nr; ; x\r\n"},
        AsmRow{"PlainAsmStatement", "asm volatile goto (\"jmp %l0 ; x\" :::: l);\n",
               "asm volatile goto (\"jmp %l0 ; x\" :::: l);\r\n"},
        AsmRow{"KeywordBeforeItsAssemblerOnALine", "__asm mov a,b ; c\n__endasm;\n",
               "__asm mov a,b \r\n__endasm;\r\n"},
        // Another compiler's forms, in the groups and macros SDCC never
        // reads: the C behind them keeps its ';'.
        AsmRow{"BraceBlockOpensNone", "__asm { mov eax, 1 ; c }\nx; ; d\n",
               "__asm { mov eax, 1 ; c }\r\nx; ; d\r\n"},
        AsmRow{"BraceOnTheNextLineEndsTheBlock", "__asm\n { nop ; c }\nx; ; d\n",
               "__asm\r\n { nop ; c }\r\nx; ; d\r\n"},
        AsmRow{"BlockEndsWithTheMacroItOpensIn",
               "#define BRK() do { __asm int 3h } while (0)\nint f(void) { return 1; } ; d\n",
               "#define BRK() do { __asm int 3h } while (0)\r\nint f(void) { return 1; } ; d\r\n"},
        AsmRow{"BlockGoesOnThroughTheMacrosSplices", "#define A __asm \\\n nop ; c\nx; ; d\n",
               "#define A __asm \\\r\n nop \r\nx; ; d\r\n"},
        AsmRow{"EndifOfItsGroupEndsTheBlock", "#ifdef _MSC_VER\n__asm int 3\n#endif\nx; ; d\n",
               "#ifdef _MSC_VER\r\n__asm int 3\r\n#endif\r\nx; ; d\r\n"},
        AsmRow{"ElseOfItsGroupEndsTheBlock", "#if M\n  __asm int 3\n # else\nx; ; d\n#endif\n",
               "#if M\r\n  __asm int 3\r\n # else\r\nx; ; d\r\n#endif\r\n"},
        AsmRow{"GroupsInsideTheBlockKeepIt",
               "__asm\n#if L\n mov a,#1 ; c\n#elif M\n nop ; d\n#endif\n nop ; e\n__endasm;\n",
               "__asm\r\n#if L\r\n mov a,#1 \r\n#elif M\r\n nop \r\n#endif\r\n nop "
               "\r\n__endasm;\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InlineAsm, PragmaLines) {
  using inline_asm::Pragma;
  EXPECT_EQ(inline_asm::pragmaOf("#pragma asm"), Pragma::Asm);
  EXPECT_EQ(inline_asm::pragmaOf(" # pragma\tasm // x"), Pragma::Asm);
  EXPECT_EQ(inline_asm::pragmaOf("#pragma endasm\r"), Pragma::EndAsm);
  EXPECT_EQ(inline_asm::pragmaOf("#pragmaasm"), Pragma::None);
  EXPECT_EQ(inline_asm::pragmaOf("#pragma asm_x"), Pragma::None);
  EXPECT_EQ(inline_asm::pragmaOf("x #pragma asm"), Pragma::None);
}

TEST(InlineAsm, ConditionalLines) {
  using inline_asm::Conditional;
  EXPECT_EQ(inline_asm::conditionalOf("#if X"), Conditional::Opens);
  EXPECT_EQ(inline_asm::conditionalOf(" # ifndef X"), Conditional::Opens);
  EXPECT_EQ(inline_asm::conditionalOf("%:ifdef X"), Conditional::Opens);
  EXPECT_EQ(inline_asm::conditionalOf("#\telif X"), Conditional::Switches);
  EXPECT_EQ(inline_asm::conditionalOf("#else // x"), Conditional::Switches);
  EXPECT_EQ(inline_asm::conditionalOf("#endif\r"), Conditional::Closes);
  EXPECT_EQ(inline_asm::conditionalOf("#define if"), Conditional::None);
  EXPECT_EQ(inline_asm::conditionalOf("#endiff"), Conditional::None);
  EXPECT_EQ(inline_asm::conditionalOf("x #endif"), Conditional::None);
}

// The default reading and --literals leave assembler comments; --warn does not
// report their removal, and writes what the run without it writes.
TEST_F(TempDirTest, OnlyAllCommentsRemovesThemAndWarnReportsNone) {
  const std::string source = "__asm\n mov a,#1 ; one\n__endasm;\ns = \"//\"; // c\n";
  writeFile("source", source);
  Options options;
  options.checkFileKind = false;
  convert(Remover::Cpp, path("source"), path("default"), options);
  EXPECT_NE(readFile("default").find("; one"), std::string::npos);
  options.literals = true;
  convert(Remover::Cpp, path("source"), path("literals"), options);
  EXPECT_EQ(escaped(readFile("literals")),
            escaped("__asm\r\n mov a,#1 ; one\r\n__endasm;\r\ns = \"//\"; \r\n"));
  options.literals = false;
  options.allComments = true;
  convert(Remover::Cpp, path("source"), path("all"), options);
  EXPECT_EQ(escaped(readFile("all")),
            escaped("__asm\r\n mov a,#1 \r\n__endasm;\r\ns = \"//\"; \r\n"));
  std::vector<size_t> warned;
  options.onWarning = [&](const Warning& warning) { warned.push_back(warning.line); };
  convert(Remover::Cpp, path("source"), path("warned"), options);
  EXPECT_EQ(readFile("warned"), readFile("all"));
  EXPECT_EQ(warned, std::vector<size_t>{4});
}

}  // namespace
}  // namespace mcuclean
