// The escape iteration shared by every algorithm, the grey maps and the music.
#include "base/escape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ReferenceEscapeCount;

TEST(EscapeIterationTest, CountsAndExitPoints) {
  struct Case {
    double x, y, cRe, cIm;
    int count;
  };
  const Case cases[] = {
      {2.0000001, 0, 0, 0, 0},  // outside at once
      {2, 0, 0, 0, 1},          // exactly on the circle is inside: z1 = 4 escapes
      {2, 0, -2, 0, 84},        // z stays at 2, on the circle, for ever
      {0, 0, 0, 0, 84},         // never leaves
      {1, 0, 0, 0, 84},
      {std::nan(""), 0, 0, 0, 84},  // NaN sums compare false and run to the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(EscapeIterate(c.x, c.y, c.cRe, c.cIm).count,
              ReferenceEscapeCount(c.x, c.y, c.cRe, c.cIm));
    EXPECT_EQ(EscapeIterate(c.x, c.y, c.cRe, c.cIm).count, c.count);
  }
  const EscapeResult onCircle = EscapeIterate(2, 0, 0, 0);
  EXPECT_EQ(onCircle.x, 4.0);  // the exit point is the escaping iterate
  // z84 is computed but not tested: 0.5 under c = 0 shrinks to 0.5^(2^84) = 0.
  const EscapeResult shrinking = EscapeIterate(0.5, 0, 0, 0);
  EXPECT_EQ(shrinking.count, 84);
  EXPECT_EQ(shrinking.x, 0.0);
}

TEST(EscapeIterationTest, RowRealPartsAddTheStepAndOnlyGrow) {
  std::vector<double> scratch;
  const double* re = RowRealParts(scratch, 4, -2.0, 1.0);
  EXPECT_EQ(std::vector<double>(re, re + 4), (std::vector<double>{-2.0, -1.0, 0.0, 1.0}));
  const double* again = RowRealParts(scratch, 2, 0.1, 0.1);
  EXPECT_EQ(again[1], 0.1 + 0.1);  // added, not multiplied
  EXPECT_EQ(scratch.size(), 4u);   // a narrower row keeps the room
}

}  // namespace
