#include "explorer/dialog/config_dialog_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

// The rules behind each command's redraw, rather than its table: what is drawn
// anew is repainted, a render colours its own pixels, and only the pictures
// that depend on what changed are drawn.
TEST(PictureWorkTest, WhatIsDrawnIsRepaintedAndOnlyWhatChangedIsDrawn) {
  using C = DialogCommand;
  const auto drawsNothing = [](const PictureWork& w) {
    return !w.renderView && !w.refreshPixels && !w.renderSmallMap && !w.invalidateLargeView &&
           !w.invalidateSmallMap;
  };
  for (const C command : {C::none, C::playSample, C::mute, C::antiAlias, C::apply, C::discard,
                          C::swap, C::home, C::algorithm, C::palette, C::instrument, C::constant}) {
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "command " << static_cast<int>(command) << " swapped " << swapped);
      const PictureWork w = PictureWorkFor(command, swapped);
      EXPECT_TRUE(w.invalidateLargeView || !(w.renderView || w.refreshPixels));
      EXPECT_TRUE(w.invalidateSmallMap || !w.renderSmallMap);
      EXPECT_FALSE(w.renderView && w.refreshPixels);
      // Sound, saving and leaving change no picture.
      const bool pictureless = command == C::none || command == C::playSample ||
                               command == C::mute || command == C::apply || command == C::discard ||
                               command == C::instrument;
      EXPECT_TRUE(!pictureless || drawsNothing(w));
    }
  }
  // The Julia set's colouring means nothing while the LargeView shows the plane.
  EXPECT_TRUE(drawsNothing(PictureWorkFor(C::algorithm, true)));
  EXPECT_TRUE(drawsNothing(PictureWorkFor(C::palette, true)));
  // A new palette re-colours the indices; a new algorithm needs new ones.
  EXPECT_TRUE(PictureWorkFor(C::palette, false).refreshPixels);
  EXPECT_TRUE(PictureWorkFor(C::algorithm, false).renderView);
  // A new c renders the one picture that depends on it (the Julia set, in
  // whichever place it is shown) and repaints both, since the marker moves.
  for (const bool swapped : {false, true}) {
    const PictureWork w = PictureWorkFor(C::constant, swapped);
    EXPECT_EQ(w.renderView, !swapped);
    EXPECT_EQ(w.renderSmallMap, swapped);
    EXPECT_TRUE(w.invalidateLargeView && w.invalidateSmallMap);
  }
  // Swap exchanges the pictures: both are drawn anew.
  const PictureWork swap = PictureWorkFor(C::swap, true);
  EXPECT_TRUE(swap.renderView && swap.renderSmallMap);
}

TEST(ApplyScrollRequestTest, RequestsMoveAndClampBothBars) {
  constexpr ScrollSetting kSpeed = ScrollSetting::redrawSpeed;
  constexpr ScrollSetting kTempo = ScrollSetting::masterTempo;
  struct Case {
    ScrollSetting setting;
    int value;
    int code;
    int thumb;
    bool changes;
    int result;  // only when changes
  };
  const Case cases[] = {
      // Every code on an in-range value; a page is a line.
      {kSpeed, 10, 0, 3, true, 9},   // SB_LINELEFT
      {kSpeed, 10, 1, 3, true, 11},  // SB_LINERIGHT
      {kSpeed, 10, 2, 3, true, 9},   // SB_PAGELEFT
      {kSpeed, 10, 3, 3, true, 11},  // SB_PAGERIGHT
      {kSpeed, 10, 4, 3, true, 3},   // SB_THUMBPOSITION: the released thumb
      {kSpeed, 10, 5, 3, false, 0},  // SB_THUMBTRACK: nothing until released
      {kSpeed, 10, 6, 3, true, 1},   // SB_LEFT
      {kSpeed, 10, 7, 3, true, 20},  // SB_RIGHT
      {kSpeed, 10, 8, 3, false, 0},  // SB_ENDSCROLL
      {kSpeed, 10, 9, 3, true, 10},  // unknown codes change nothing
      {kSpeed, 10, 0xFFFF, 3, true, 10},
      {kTempo, 250, 0, 300, true, 249},
      {kTempo, 250, 1, 300, true, 251},
      {kTempo, 250, 2, 300, true, 249},
      {kTempo, 250, 3, 300, true, 251},
      {kTempo, 250, 4, 300, true, 300},
      {kTempo, 250, 5, 300, false, 0},
      {kTempo, 250, 6, 300, true, 130},
      {kTempo, 250, 7, 300, true, 400},
      {kTempo, 250, 8, 300, false, 0},
      {kTempo, 250, 9, 300, true, 250},
      {kTempo, 250, 0xFFFF, 300, true, 250},
      // The ends hold.
      {kSpeed, 1, 0, 0, true, 1},
      {kSpeed, 2, 2, 0, true, 1},
      {kSpeed, 20, 1, 0, true, 20},
      {kSpeed, 19, 3, 0, true, 20},
      {kTempo, 130, 0, 0, true, 130},
      {kTempo, 400, 3, 0, true, 400},
      // Loaded values out of range clamp at the first request that is not a drag or an end.
      {kSpeed, 50, 0, 0, true, 20},
      {kSpeed, 50, 9, 0, true, 20},
      {kSpeed, 50, 5, 0, false, 0},
      {kSpeed, 50, 8, 0, false, 0},
      {kSpeed, 0, 1, 0, true, 1},
      {kSpeed, 0, 0, 0, true, 1},
      {kSpeed, -7, 9, 0, true, 1},
      {kTempo, 0, 1, 0, true, 130},
      {kTempo, 50, 3, 0, true, 130},
      {kTempo, 5000, 0, 0, true, 400},
      // The thumb position is the unsigned high word of wParam.
      {kSpeed, 10, 4, 65535, true, 20},
      {kTempo, 250, 4, 65535, true, 400},
      {kSpeed, 10, 4, 0, true, 1},
      {kTempo, 250, 4, 0, true, 130},
      {kTempo, 250, 4, 399, true, 399},
      // At the limits of int a step neither overflows nor jumps to the other end.
      {kSpeed, INT_MIN, 0, 0, true, 1},
      {kSpeed, INT_MIN, 2, 0, true, 1},
      {kSpeed, INT_MIN, 1, 0, true, 1},
      {kSpeed, INT_MAX, 1, 0, true, 20},
      {kSpeed, INT_MAX, 3, 0, true, 20},
      {kSpeed, INT_MAX, 0, 0, true, 20},
      {kTempo, INT_MIN, 0, 0, true, 130},
      {kTempo, INT_MAX, 1, 0, true, 400},
      {kTempo, INT_MIN, 7, 0, true, 400},
      {kTempo, INT_MAX, 6, 0, true, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.setting == kTempo ? "tempo " : "speed ") << c.value
                                    << " code " << c.code << " thumb " << c.thumb);
    const ScrollOutcome outcome = ApplyScrollRequest(c.setting, c.value, c.code, c.thumb);
    EXPECT_EQ(outcome.changes, c.changes);
    if (c.changes) {
      EXPECT_EQ(outcome.value, c.result);
    }
  }
}

TEST(LargeViewFromClientTest, SitsRightOfTheControlsAndIs549RowsHigh) {
  struct Case {
    PixelRect client;
    PixelRect view;
    int width;
  };
  const Case cases[] = {
      {{0, 0, 1018, 612}, {270, 7, 1016, 556}, 746},    // the dialog's client area
      {{0, 0, 1018, 300}, {270, 7, 1016, 556}, 746},    // rows beyond a short client stay 549
      {{5, 10, 1029, 700}, {275, 17, 1027, 566}, 752},  // an offset client rectangle
      {{0, 0, 272, 612}, {270, 7, 270, 556}, 0},        // no columns left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "client width " << c.client.right - c.client.left);
    const PictureRect view = LargeViewFromClient(c.client);
    EXPECT_EQ(view.rect.left, c.view.left);
    EXPECT_EQ(view.rect.top, c.view.top);
    EXPECT_EQ(view.rect.right, c.view.right);
    EXPECT_EQ(view.rect.bottom, c.view.bottom);
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, 549);
    EXPECT_EQ(view.rect.bottom - view.rect.top, view.height);
  }
  // A client narrower than the controls leaves a view no point lies in.
  const PictureRect narrow = LargeViewFromClient({0, 0, 200, 612});
  EXPECT_LT(narrow.width, 0);
  for (const int x : {-100, 0, 199, 200, 270}) EXPECT_FALSE(PointInRect(narrow.rect, x, 100)) << x;
}

TEST(PointInRectTest, RightAndBottomEdgesAreOutside) {
  const PixelRect map = kSmallMapRect;
  EXPECT_TRUE(PointInRect(map, 9, 32));
  EXPECT_TRUE(PointInRect(map, 265, 244));
  EXPECT_FALSE(PointInRect(map, 266, 100));
  EXPECT_FALSE(PointInRect(map, 100, 245));
  EXPECT_FALSE(PointInRect(map, 8, 100));
  EXPECT_FALSE(PointInRect(map, 100, 31));
  EXPECT_EQ(map.right - map.left, kSmallMapWidth);
  EXPECT_EQ(map.bottom - map.top, kSmallMapHeight);
}

TEST(PaletteStripEntryTest, WholeNumberStrideAndTheLastLine) {
  struct Case {
    int n;
    int k;
    int entry;
  };
  const Case cases[] = {
      {1, 0, 0},          {1, 1, 0},        // stride 256: the last line wraps to entry 0
      {2, 1, 128},        {2, 2, 0},        // stride 128
      {85, 1, 3},         {85, 85, 255},    // stride 3: the whole palette
      {86, 1, 2},         {86, 86, 172},    // stride 2, short of the end
      {128, 127, 254},    {128, 128, 0},    // stride 2, n divides 256
      {129, 1, 1},        {129, 129, 129},  // stride 1 shows entries 0..n only
      {255, 255, 255},    {256, 255, 255}, {256, 256, 0},  // stride 1, n divides 256
      {257, 1, 0},        {257, 257, 0},                   // stride 0: entry 0 across the strip
      {100000, 99999, 0}, {0, 0, -1},      {-5, 0, -1},    // no strip
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteStripEntry(c.k, c.n), c.entry) << "n " << c.n << " k " << c.k;
  }
  // No line of any width reads past the palette.
  for (int n = 1; n <= 600; ++n) {
    for (int k = 0; k <= n; ++k) {
      const int entry = PaletteStripEntry(k, n);
      ASSERT_TRUE(entry >= 0 && entry < 256) << "n " << n << " k " << k << " entry " << entry;
    }
  }
}

TEST(PaletteStripEntryAnyWidthTest, TheDialogsLinesThenEveryEntryInOrder) {
  // Wherever the dialog's stride is at least 1, its entries exactly.
  for (int n = -2; n <= 256; ++n) {
    for (int k = 0; k <= n; ++k) {
      ASSERT_EQ(PaletteStripEntryAnyWidth(k, n), PaletteStripEntry(k, n))
          << "n " << n << " k " << k;
    }
  }
  EXPECT_EQ(PaletteStripEntryAnyWidth(0, 0), -1);
  // Wider: all 256 entries, in order, from 0 at the first line to 255 at the last.
  for (const int n : {257, 300, 511, 512, 767, 1000, 4095, 100000}) {
    int previous = -1;
    int seen = 0;
    for (int k = 0; k <= n; ++k) {
      const int entry = PaletteStripEntryAnyWidth(k, n);
      ASSERT_TRUE(entry == previous || entry == previous + 1)
          << "n " << n << " k " << k << " entry " << entry;
      seen += entry != previous;
      previous = entry;
    }
    EXPECT_EQ(seen, 256) << "n " << n;
    EXPECT_EQ(previous, 255) << "n " << n;
  }
}

TEST(PaletteEntryToColorRefTest, RedAndBlueTradePlacesAndTheTopByteGoes) {
  struct Case {
    std::uint32_t entry;
    std::uint32_t colorRef;
  };
  const Case cases[] = {
      {0x00112233u, 0x00332211u}, {0xFF112233u, 0x00332211u},
      {0x00FF0000u, 0x000000FFu},                              // pure red
      {0x0000FF00u, 0x0000FF00u}, {0x000000FFu, 0x00FF0000u},  // pure blue
      {0x00FFA500u, 42495u},                                   // orange, RGB(255, 165, 0)
      {0xFFFFFFFFu, 0x00FFFFFFu}, {0u, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PaletteEntryToColorRef(c.entry), c.colorRef) << std::hex << c.entry;
  }
}

}  // namespace
