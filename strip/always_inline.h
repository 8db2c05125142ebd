// Marks a function that a scan's inner loop calls as one the compiler must
// inline, so that the loop's state stays in registers. Internal to the core.
#pragma once

#define MCUCLEAN_INLINE inline __attribute__((always_inline))
