/*
 * Fills a reusable buffer with one row's real parts; a later growth invalidates the returned
 * pointer.
 */
#include "base/escape.h"

const double* RowRealParts(std::vector<double>& scratch, int width, double startRe, double stepRe) {
  if (scratch.size() < static_cast<std::size_t>(width)) scratch.resize(width);
  double re = startRe;
  for (int col = 0; col < width; ++col) {
    scratch[col] = re;
    re += stepRe;
  }
  return scratch.data();
}
