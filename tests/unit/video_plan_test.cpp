#include "tools/video_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/cli_arguments.h"

namespace {

using cli::EncoderTakesSize;
using cli::FilmSize;
using cli::LargestEncodableSize;
using cli::VideoFormat;
using cli::VideoFormatFor;

TEST(VideoPlanTest, SecondsAreReadAsWholeMilliseconds) {
  const struct {
    const char* text;
    long long ms;
  } cases[] = {
      {"20", 20000}, {"1.5", 1500}, {"28.16", 28160},    {"0.001", 1},
      {".5", 500},   {"007", 7000}, {"86400", 86400000},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::ParseSeconds(c.text), c.ms) << c.text;
  for (const char* bad : {"0", "0.000", "-1", "+1", "1e3", "0.0001", "1.", ".", "", "1,5", "nan",
                          "86400.001", "99999999999999999999999"}) {
    EXPECT_THROW(cli::ParseSeconds(bad), cli::Failure) << bad;
  }
}

TEST(VideoPlanTest, AFilmHoldsEveryFrameBeforeItsEnd) {
  EXPECT_EQ(cli::FilmFrameCount(28160, 30), 845u);  // one loop at the default speed
  EXPECT_EQ(cli::FilmFrameCount(2000, 30), 60u);
  EXPECT_EQ(cli::FilmFrameCount(100, 30), 3u);  // 0.1 s: frames at 0, 1/30 and 2/30 s
  EXPECT_EQ(cli::FilmFrameCount(1, 1), 1u);
  EXPECT_EQ(cli::FilmFrameCount(86400000, 120), 10368000u);
}

TEST(VideoPlanTest, EachFrameShowsTheStepsOfItsTime) {
  // 30 fps, 110 ms steps: frame 4 (133.3 ms) shows one step, frame 3 (100 ms) none.
  EXPECT_EQ(cli::CycleStepsAtFrame(3, 30, 110), 0u);
  EXPECT_EQ(cli::CycleStepsAtFrame(4, 30, 110), 1u);
  // The last frame of a loop shows step 255; the next would be the first picture again.
  EXPECT_EQ(cli::CycleStepsAtFrame(844, 30, 110), 255u);
  EXPECT_EQ(cli::CycleStepsAtFrame(845, 30, 110), 256u);
  // 33 ms (frame 1 at 30 fps) is exactly 3.33 steps of 10 ms: rounded down.
  EXPECT_EQ(cli::CycleStepsAtFrame(1, 30, 10), 3u);
  EXPECT_EQ(cli::CycleStepsAtFrame(3, 30, 10), 10u);
}

TEST(VideoPlanTest, TheSoundNeverEndsBeforeThePicture) {
  EXPECT_EQ(cli::AudioFramesBefore(1, 30, 44100), 1470u);
  EXPECT_EQ(cli::AudioFramesBefore(1, 7, 44100), 6300u);
  EXPECT_EQ(cli::AudioFramesBefore(1, 120, 44100), 368u);  // 367.5 rounded up
}

TEST(VideoPlanTest, TheFileNameChoosesTheFormat) {
  EXPECT_STREQ(cli::VideoFormatFor("clip.mp4", false)->videoEncoder, "libx264");
  EXPECT_STREQ(cli::VideoFormatFor("clip.webm", false)->audioEncoder, "libopus");
  EXPECT_STREQ(cli::VideoFormatFor("CLIP.MKV", false)->videoEncoder, "libx264");
  EXPECT_STREQ(cli::VideoFormatFor("dir/clip.mkv", true)->videoEncoder, "ffv1");
  for (const char* other : {"clip.avi", "clip.mp4.part", ".mp4", "mp4", "clip"}) {
    EXPECT_EQ(cli::VideoFormatFor(other, false), nullptr) << other;
  }
  EXPECT_EQ(cli::VideoFormatFor("clip.mp4", true), nullptr);
  EXPECT_EQ(cli::VideoFormatFor("clip.webm", true), nullptr);
}

TEST(VideoPlanTest, TheEncodersLimitsAreKnownBeforeAFilmStarts) {
  const VideoFormat& h264 = *VideoFormatFor("x.mp4", false);
  const VideoFormat& ffv1 = *VideoFormatFor("x.mkv", true);
  const struct {
    const VideoFormat& format;
    std::int64_t width, height;
    FilmSize fits;  // the size itself where it fits
  } cases[] = {
      {h264, 1920, 1080, {1920, 1080}},
      {h264, 16384, 64, {16384, 64}},
      // One side past the H.264 encoder's own limit: the same shape, narrower.
      {h264, 16386, 64, {16384, 62}},
      {h264, 64, 32768, {32, 16384}},
      // Square: the planes with their margins pass 2^31 bytes.
      {h264, 16384, 16384, {16254, 16254}},
      {ffv1, 16384, 16384, {16255, 16255}},
      {ffv1, 16255, 16255, {16255, 16255}},
      {ffv1, 32768, 8192, {32449, 8112}},
      {ffv1, 32768, 64, {32768, 64}},
  };
  for (const auto& c : cases) {
    const bool fits = c.fits == FilmSize{c.width, c.height};
    EXPECT_EQ(EncoderTakesSize(c.format, c.width, c.height), fits) << c.width << "x" << c.height;
    const FilmSize size = LargestEncodableSize(c.format, c.width, c.height);
    EXPECT_EQ(size, c.fits) << c.width << "x" << c.height << " gives " << size.width << "x"
                            << size.height;
    EXPECT_TRUE(EncoderTakesSize(c.format, size.width, size.height));
  }
}

}  // namespace
