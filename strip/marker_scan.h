// The bulk path of the A51 and Delphi filters: their filterLines, each line
// cut at its first ';' or "//" and written in `shape` (the default filters
// write the default one, the quote-aware filters' stretches without quotes
// the quote-aware one), on the best vector target; a processor without
// vectors takes the plain loop of "strip/bulk_paths.h", which the tests hold
// every target to. Internal to the core.
#pragma once

#include <string_view>

#include "strip/line_shape.h"

namespace mcuclean::bulk {

char* a51ScanLines(std::string_view raw, char* out, LineShape shape = kDefaultShape);
char* delphiScanLines(std::string_view raw, char* out, LineShape shape = kDefaultShape);

}  // namespace mcuclean::bulk
