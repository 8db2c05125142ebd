// The test-only switch of bulk_paths.h: a library of its own, linked by the
// tests, fuzz targets and benchmarks, never by the programs.
#include <hwy/targets.h>

#include "strip/bulk_paths.h"

namespace mcuclean::bulk {

ScopedTarget::ScopedTarget(int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

ScopedTarget::~ScopedTarget() {
  hwy::SetSupportedTargetsForTest(0);
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

}  // namespace mcuclean::bulk
