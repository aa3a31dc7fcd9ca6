#include "base/saver_timing.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CycleIntervalTest, TenTimes21MinusTheSpeedWithinTheTimersRange) {
  struct Case {
    int speed;
    unsigned ms;
  };
  const Case cases[] = {
      {1, 200},
      {10, 110},  // the default
      {20, 10},
      {21, 10},  // 0 ms would not be a cycle rate: as fast as speed 20
      {50, 10},
      {INT_MAX, 10},
      {0, 210},
      {-5, 260},
      {-214748343, 2147483640},   // still within the longest timer
      {-214748344, 0x7FFFFFFFu},  // beyond it: the longest timer
      {INT_MIN, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(CycleInterval(c.speed), c.ms) << "speed " << c.speed;
}

// The music timer's interval of every face: what the Windows timers make of
// the "Master Tempo" handed to them.
TEST(TimerIntervalTest, TheWindowsTimersRange) {
  struct Case {
    int ms;
    unsigned interval;
  };
  const Case cases[] = {
      {250, 250},
      {130, 130},
      {400, 400},  // the dialog's range
      {10, 10},
      {9, 10},
      {1, 10},
      {0, 10},  // no timer fires more often than every 10 ms
      {INT_MAX, 0x7FFFFFFFu},
      {-1, 0x7FFFFFFFu},  // as the unsigned count the system sees: the longest timer
      {INT_MIN, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimerInterval(static_cast<unsigned>(c.ms)), c.interval) << "ms " << c.ms;
  }
}

TEST(MouseTravelTest, MoreThanFourPixelsOfDxPlusDyEndsTheSaver) {
  struct Case {
    long long dx, dy;
    bool ends;
  };
  const Case cases[] = {
      // within the limit
      {0, 0, false},
      {4, 0, false},
      {0, -4, false},
      {2, 2, false},
      {-2, 2, false},
      // beyond it; diagonal steps add up
      {5, 0, true},
      {0, -5, true},
      {3, 2, true},
      {-3, -2, true},
      {-70000, 70000, true},  // beyond a 16-bit coordinate's range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MouseTravelledTooFar(c.dx, c.dy), c.ends) << c.dx << ", " << c.dy;
  }
}

TEST(CentredOffsetTest, HalfTheDifferenceTruncatedTowardZero) {
  struct Case {
    int area, picture, offset;
  };
  const Case cases[] = {
      {1024, 128, 448},
      {1366, 128, 619},
      {129, 128, 0},  // half a pixel drops
      {128, 128, 0},
      {127, 128, 0},    // -0.5 truncates to 0, not -1
      {101, 128, -13},  // -13.5
      {100, 128, -14},
      {0, 128, -64},  // an empty client area
      {-10, 128, -69},
      {INT_MIN, INT_MAX, -2147483647},  // no overflow at the ends of int
      {INT_MAX, INT_MIN, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredOffset(c.area, c.picture), c.offset) << c.area << " " << c.picture;
  }
}

}  // namespace
