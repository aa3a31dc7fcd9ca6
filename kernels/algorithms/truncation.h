// The one float-to-integer conversion of the colouring routines.
#pragma once

namespace algorithms {

// Truncates toward zero. A value that is not a number, infinite or beyond the
// int range has no integer (converting it is undefined), so it colours as 0;
// only orbits of a non-finite constant or view get there.
inline int TruncateOrZero(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int>(value);
}

}  // namespace algorithms
