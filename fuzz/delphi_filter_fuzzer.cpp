#include "marker_filter_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mcuclean::fuzz::checkMarkerFilter(mcuclean::Remover::Delphi, "//", data, size);
  return 0;
}
