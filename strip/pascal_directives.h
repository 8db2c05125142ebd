// The compiler directives that change how a Pascal source is read from the
// byte after them: {$mode}, {$modeswitch nestedcomments} and the macro
// definitions whose text counts braces. Internal to the core.
#pragma once

#include <optional>
#include <string_view>

#include "strip/pascal_mode.h"

namespace mcuclean {

// Whether "{ }" and "(* *)" comments nest in `mode`.
bool nestsInMode(PascalMode mode);

// Whether they nest in the mode named `name` as a {$mode} directive names it
// (any case); nullopt for an unknown name.
std::optional<bool> nestsInModeNamed(std::string_view name);

// Whether a directive, given as for nestingSetByDirective, defines a macro
// ({$define NAME := TEXT}): its text counts "{" and "}" in every mode.
bool definesMacro(std::string_view text);

// The nesting a directive sets, given its text behind the '$' up to its
// line's end: a value for {$mode NAME} and {$modeswitch nestedcomments...},
// nullopt for every other directive and for unknown names or states.
std::optional<bool> nestingSetByDirective(std::string_view text);

}  // namespace mcuclean
