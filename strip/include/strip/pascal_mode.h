// The Pascal dialects whose comment rules the Delphi remover's opt-in modes
// follow, by the names a command line gives them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace mcuclean {

// The mode a Pascal file is read in until its own {$mode ...} directive says
// otherwise. Only whether "{ }" and "(* *)" comments nest depends on it.
enum class PascalMode { Delphi, ObjFpc, Fpc, Tp, MacPas, Iso };

// The mode named `name` ("delphi", "objfpc", "fpc", "tp", "macpas", "iso"), in
// any case; nullopt for any other name.
std::optional<PascalMode> pascalModeNamed(std::string_view name);

// Those names, in lower case, in the order the modes are listed above.
std::vector<std::string_view> pascalModeNames();

}  // namespace mcuclean
