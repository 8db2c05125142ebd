// The removers and what the hosts say about each: the name options give it,
// the source suffix it accepts, the suffixes a tree maps to it by default.
#pragma once

#include <span>
#include <string_view>

namespace mcuclean {

enum class Remover { A51, Delphi, Cpp };

struct RemoverInfo {
  Remover remover;
  std::string_view name;       // as options name it: "a51", "delphi", "cpp"
  std::string_view shownName;  // as messages name it: "A51", "Delphi", "C/C++"
  std::string_view ownSuffix;  // besides it, every remover accepts "txt"
  // The file suffixes (lower case, without ".") a tree maps to it by default.
  std::span<const std::string_view> treeSuffixes;
};

// Every remover, in the order A51, Delphi, C/C++.
std::span<const RemoverInfo> removers();
const RemoverInfo& removerInfo(Remover remover);

}  // namespace mcuclean
