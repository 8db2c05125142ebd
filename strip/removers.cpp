#include "strip/removers.h"

namespace mcuclean {

namespace {

constexpr std::string_view kA51Suffixes[] = {"asm", "a51"};
constexpr std::string_view kDelphiSuffixes[] = {"pas", "dpr", "dpk", "lpr", "pp"};
constexpr std::string_view kCppSuffixes[] = {"c",   "h",  "cpp", "cc",  "cxx",
                                             "hpp", "hh", "hxx", "inl", "ino"};

constexpr RemoverInfo kRemovers[] = {
    {Remover::A51, "a51", "A51", "asm", kA51Suffixes},
    {Remover::Delphi, "delphi", "Delphi", "pas", kDelphiSuffixes},
    {Remover::Cpp, "cpp", "C/C++", "cpp", kCppSuffixes},
};

}  // namespace

std::span<const RemoverInfo> removers() { return kRemovers; }

const RemoverInfo& removerInfo(Remover remover) {
  for (const RemoverInfo& info : kRemovers)
    if (info.remover == remover) return info;
  return kRemovers[0];
}

}  // namespace mcuclean
