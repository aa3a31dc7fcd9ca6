#include "motion/periodic_points.h"

#include <cmath>
#include <complex>

namespace {

using Complex = std::complex<double>;

// A multiplier this close to 1 in modulus is neutral for all we can tell.
constexpr double kLeastRepellingModulus = 1.001;

// f^k(z) - z and its derivative, the multiplier less 1.
void CycleGap(Complex z, Complex c, int period, Complex& gap, Complex& slope) {
  Complex w = z;
  Complex derivative = 1.0;
  for (int k = 0; k < period; ++k) {
    derivative *= 2.0 * w;
    w = w * w + c;
  }
  gap = w - z;
  slope = derivative - 1.0;
}

// The least k at which the orbit of z comes back to z, within the roots' precision.
int LeastPeriod(Complex z, Complex c, int period) {
  const double tolerance = 1e-9 * (1.0 + std::abs(z));
  Complex w = z;
  for (int k = 1; k < period; ++k) {
    w = w * w + c;
    if (std::abs(w - z) < tolerance) return k;
  }
  return period;
}

}  // namespace

std::vector<PeriodicPoint> PeriodicPoints(JuliaConstant constant, int period) {
  std::vector<PeriodicPoint> points;
  const Complex c(constant.re, constant.im);
  if (period < 1 || period > kMaxDivePeriod || !std::isfinite(c.real()) ||
      !std::isfinite(c.imag())) {
    return points;
  }
  // f^k(z) - z is monic of degree 2^k; its roots lie within the escape radius
  // of the filled Julia set. Weierstrass's iteration finds them all at once
  // from points spread round a circle a little beyond it.
  const int degree = 1 << period;
  const double radius = 0.5 + std::sqrt(0.25 + std::abs(c)) + 0.25;
  std::vector<Complex> roots(static_cast<std::size_t>(degree));
  for (int j = 0; j < degree; ++j) {
    roots[j] = std::polar(radius, 0.4 + 6.283185307179586 * j / degree);
  }
  for (int round = 0; round < 2000; ++round) {
    double largestMove = 0.0;
    for (int j = 0; j < degree; ++j) {
      Complex gap, slope;
      CycleGap(roots[j], c, period, gap, slope);
      Complex others = 1.0;
      for (int m = 0; m < degree; ++m) {
        if (m != j) others *= roots[j] - roots[m];
      }
      if (others == 0.0) continue;
      const Complex move = gap / others;
      if (!std::isfinite(move.real()) || !std::isfinite(move.imag())) continue;
      roots[j] -= move;
      largestMove = std::fmax(largestMove, std::abs(move) / (1.0 + std::abs(roots[j])));
    }
    if (largestMove < 1e-15) break;
  }
  for (Complex z : roots) {
    for (int step = 0; step < 4; ++step) {
      Complex gap, slope;
      CycleGap(z, c, period, gap, slope);
      if (slope == 0.0) break;
      const Complex next = z - gap / slope;
      if (!std::isfinite(next.real()) || !std::isfinite(next.imag())) break;
      z = next;
    }
    if (LeastPeriod(z, c, period) != period) continue;
    Complex gap, slope;
    CycleGap(z, c, period, gap, slope);
    const Complex multiplier = slope + 1.0;
    points.push_back({z.real(), z.imag(), period, multiplier.real(), multiplier.imag()});
  }
  return points;
}

bool NearestRepellingPoint(JuliaConstant c, double re, double im, PeriodicPoint& point) {
  bool found = false;
  double nearest = 0.0;
  for (int period = 1; period <= kMaxDivePeriod; ++period) {
    for (const PeriodicPoint& p : PeriodicPoints(c, period)) {
      if (!(std::hypot(p.multiplierRe, p.multiplierIm) > kLeastRepellingModulus)) continue;
      const double distance = std::hypot(p.re - re, p.im - im);
      if (!found || distance < nearest) {
        found = true;
        nearest = distance;
        point = p;
      }
    }
  }
  return found;
}
