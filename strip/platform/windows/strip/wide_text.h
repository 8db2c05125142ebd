// UTF-8, the encoding of every path and text inside mcuclean, and UTF-16,
// the encoding of Windows' own calls, converted at each call. No ANSI code
// page is used anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mcuclean {

// The UTF-16 form of `utf8`, or nothing when it is not valid UTF-8.
std::optional<std::wstring> wideOf(std::string_view utf8);

// The UTF-8 form of `wide`; an unpaired surrogate becomes U+FFFD.
std::string utf8Of(std::wstring_view wide);

}  // namespace mcuclean
