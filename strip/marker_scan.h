// The bulk path of the A51 and Delphi filters: their filterLines, each line
// cut at its first ';' or "//", on the best vector target; a processor
// without vectors takes the plain loop of "strip/bulk_paths.h", which the
// tests hold every target to. Internal to the core.
#pragma once

#include <string_view>

namespace mcuclean::bulk {

char* a51ScanLines(std::string_view raw, char* out);
char* delphiScanLines(std::string_view raw, char* out);

}  // namespace mcuclean::bulk
