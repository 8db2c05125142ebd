// Which filter a conversion runs. Internal to the core; defined in convert.cpp.
#pragma once

#include <memory>

#include "strip/filters.h"
#include "strip/literal_filter.h"
#include "strip/options.h"

namespace mcuclean {

// The literal-aware filter of `remover` (see LiteralFilter for quickLines).
// keepColumns (C/C++ and Delphi): a removed comment that closes on its line
// leaves one blank per byte, so every later byte keeps its column.
// asmComments (C/C++): the comments of inline assembler go too.
// trigraphs (C/C++): "??/" is a backslash, as where trigraphs are replaced.
std::unique_ptr<LiteralFilter> makeLiteralFilter(Remover remover, bool quickLines = true,
                                                 bool keepColumns = false,
                                                 bool asmComments = false, bool trigraphs = false);

// The literal-aware reading a conversion with `options` writes (Delphi's
// with its mode, --all-comments and --keep-columns; for C/C++ --all-comments
// also reads inline assembler's comments), as a comment reader.
std::unique_ptr<LiteralFilter> makeLiteralReader(Remover remover, const Options& options);

// The filter a conversion with `options` uses: the default one, the
// literal-aware one (options.literals), or, when options.onWarning is set, the
// reporting filter over both, writing what `literals` asks for.
std::unique_ptr<LineFilter> makeFilterFor(Remover remover, const Options& options);

}  // namespace mcuclean
