#include "window_place.h"

#include <algorithm>

namespace mcuclean {

namespace {

int fitAxis(int start, int length, int areaStart, int areaLength) {
  if (length >= areaLength) return areaStart;
  return std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

QPoint placeWithin(const QRect& window, const QRect& available) {
  return {fitAxis(window.x(), window.width(), available.x(), available.width()),
          fitAxis(window.y(), window.height(), available.y(), available.height())};
}

}  // namespace mcuclean
