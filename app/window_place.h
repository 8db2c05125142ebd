// Where the window opens on a screen.
#pragma once

#include <QPoint>
#include <QRect>

namespace mcuclean {

// The top-left corner for `window` (its frame, at its designed place) on a
// screen whose free area is `available`: the designed place when the whole
// window fits there, else moved along each axis as little as makes it fit. A
// window larger than the area along an axis starts at the area's start, so
// that its title bar and top-left controls stay reachable.
QPoint placeWithin(const QRect& window, const QRect& available);

}  // namespace mcuclean
