#include "suffix_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using mcuclean::Remover;
using mcuclean::tree::SuffixMap;

struct NameRow {
  const char* name;
  std::vector<const char*> mappings;  // --map arguments given first
  const char* fileName;
  std::optional<Remover> remover;  // nullopt: the file is copied
};

std::ostream& operator<<(std::ostream& os, const NameRow& row) { return os << row.name; }

class SuffixMapNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(SuffixMapNames, GiveTheirRemover) {
  const NameRow& row = GetParam();
  SuffixMap map;
  for (const char* mapping : row.mappings) ASSERT_TRUE(map.add(mapping)) << mapping;
  EXPECT_EQ(map.removerFor(row.fileName), row.remover) << row.fileName;
}

INSTANTIATE_TEST_SUITE_P(
    Default, SuffixMapNames,
    ::testing::Values(NameRow{"CSource", {}, "main.c", Remover::Cpp},
                      NameRow{"CapitalsFolded", {}, "UNIT.PaS", Remover::Delphi},
                      NameRow{"LastDotCounts", {}, "boot.c.asm", Remover::A51},
                      NameRow{"SuffixAloneIsNoSuffix", {}, ".c", std::nullopt},
                      NameRow{"HiddenFileWithSuffix", {}, ".vectors.a51", Remover::A51},
                      NameRow{"TwoDotsThenSuffix", {}, "..h", Remover::Cpp},
                      NameRow{"NoDot", {}, "Makefile", std::nullopt},
                      NameRow{"NameIsTheSuffixWord", {}, "asm", std::nullopt},
                      NameRow{"EmptySuffix", {}, "main.", std::nullopt},
                      NameRow{"UnknownSuffix", {}, "notes.txt", std::nullopt},
                      NameRow{"SuffixIsNotAPrefix", {}, "main.cc.bak", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Mapped, SuffixMapNames,
    ::testing::Values(NameRow{"NewSuffix", {"inc=delphi"}, "defs.inc", Remover::Delphi},
                      NameRow{"LeadingDotAllowed", {".s=a51"}, "start.s", Remover::A51},
                      NameRow{"MappedSuffixFolded", {"INO=copy"}, "sketch.ino", std::nullopt},
                      NameRow{"DefaultOverridden", {"h=copy"}, "util.h", std::nullopt},
                      NameRow{"LaterMappingWins", {"x=cpp", "x=a51"}, "f.x", Remover::A51},
                      NameRow{"MappedSuffixAloneIsNoSuffix", {"inc=delphi"}, ".inc", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class SuffixMapRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(SuffixMapRefuses, AMalformedMappingAndChangesNothing) {
  SuffixMap map;
  EXPECT_FALSE(map.add(GetParam()));
  EXPECT_EQ(map.removerFor("a.c"), Remover::Cpp);
  EXPECT_EQ(map.removerFor("a.pas"), Remover::Delphi);
  EXPECT_EQ(map.removerFor("a.b"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Mappings, SuffixMapRefuses,
                         ::testing::Values("c", "=cpp", ".=cpp", "a.b=cpp", "c/d=cpp",
                                           "c=", "c=rust", "pas=delphi=copy"));

}  // namespace
