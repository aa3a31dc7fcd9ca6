// ParseComplex on any text, and FormatComplex of any two doubles: the text
// fits its buffer and, when it is whole, parses back to the same values to 8
// decimals.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/settings_text.h"

namespace {

void ExpectRoundTrip(double value, double parsed) {
  if (std::isnan(value)) {
    if (!std::isnan(parsed)) std::abort();
    return;
  }
  if (std::isinf(value)) {
    if (parsed != value) std::abort();
    return;
  }
  // 8 decimals, then the nearest double to them.
  const double ulp = std::nextafter(std::fabs(value), INFINITY) - std::fabs(value);
  if (!(std::fabs(parsed - value) <= 5e-9 + ulp)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A text ends at its first NUL, as in the buffers the settings are read into.
  const std::string text(reinterpret_cast<const char*>(data), size);
  double re = 0;
  double im = 0;
  ParseComplex(text.c_str(), re, im);

  if (size < 16) return 0;
  double values[2];
  std::memcpy(values, data, sizeof values);
  char formatted[kComplexTextSize + 16];
  std::memset(formatted, 'G', sizeof formatted);
  FormatComplex(values[0], values[1], formatted);
  const std::size_t length = std::strlen(formatted);
  if (length >= kComplexTextSize) std::abort();
  if (std::memcmp(formatted + kComplexTextSize, "GGGGGGGGGGGGGGGG", 16) != 0) std::abort();
  // Cut short: a value too large for the text. Its last character says
  // nothing, since a cut can end in the "i" of "inf".
  const int whole = std::snprintf(nullptr, 0, "%+.8f%+.8fi", values[0], values[1]);
  if (whole < 0 || static_cast<std::size_t>(whole) >= kComplexTextSize) return 0;
  if (length != static_cast<std::size_t>(whole)) std::abort();
  ParseComplex(formatted, re, im);
  ExpectRoundTrip(values[0], re);
  ExpectRoundTrip(values[1], im);
  return 0;
}
