// The byte searches' vector forms, compiled once per target:
// <hwy/foreach_target.h> includes this file again for each, and HWY_ONCE
// marks the part compiled only once, which picks the target at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "strip/byte_search.cpp"
#include "strip/byte_search.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "strip/byte_search-inl.h"

HWY_BEFORE_NAMESPACE();
namespace mcuclean::search::HWY_NAMESPACE {

// A target without vectors takes the plain loops.
#if MCUCLEAN_NO_VECTORS
void ClassMasksOfBlocks(const char* p, size_t blocks, const char* classes, size_t count,
                        uint64_t* masks) {
  classMasksOfBlocksScalar(p, blocks, classes, count, masks);
}
const char* FindAnyOf(const char* p, const char* end, const char* set, size_t count) {
  return findAnyOfScalar(p, end, set, count);
}
const char* FindString(const char* p, const char* end, const char* needle, size_t size) {
  return findStringScalar(p, end, std::string_view(needle, size));
}
#else
using Vector = mcuclean::HWY_NAMESPACE::Search;

void ClassMasksOfBlocks(const char* p, size_t blocks, const char* classes, size_t count,
                        uint64_t* masks) {
  Vector::classMasksOfBlocks(p, blocks, classes, count, masks);
}
const char* FindAnyOf(const char* p, const char* end, const char* set, size_t count) {
  return findAnyOfScalar(Vector::skipToAny(p, end, set, count), end, set, count);
}
const char* FindString(const char* p, const char* end, const char* needle, size_t size) {
  return findStringScalar(Vector::skipToString(p, end, needle, size), end,
                          std::string_view(needle, size));
}
#endif

}  // namespace mcuclean::search::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace mcuclean::search {

HWY_EXPORT(ClassMasksOfBlocks);
HWY_EXPORT(FindAnyOf);
HWY_EXPORT(FindString);

void classMasksOfBlocks(const char* p, size_t blocks, const char* classes, size_t count,
                        uint64_t* masks) {
  HWY_DYNAMIC_DISPATCH(ClassMasksOfBlocks)(p, blocks, classes, count, masks);
}

const char* findAnyOf(const char* p, const char* end, const char* set, size_t count) {
  return HWY_DYNAMIC_DISPATCH(FindAnyOf)(p, end, set, count);
}

const char* findString(const char* p, const char* end, std::string_view needle) {
  if (needle.empty()) return p;
  return HWY_DYNAMIC_DISPATCH(FindString)(p, end, needle.data(), needle.size());
}

}  // namespace mcuclean::search

#endif  // HWY_ONCE
