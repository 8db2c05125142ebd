/*
 * Lists the vector targets both compiled in and supported by this processor, and names them.
 */
#include <hwy/highway.h>

#include <cstdint>
#include <string>
#include <vector>

#include "strip/bulk_paths.h"

namespace mcuclean::bulk {

std::vector<int64_t> availableTargets() { return hwy::SupportedAndGeneratedTargets(); }

std::string targetName(int64_t target) { return hwy::TargetName(target); }

}  // namespace mcuclean::bulk
