#include "music/synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "music/midi_output.h"
#include "music/performance.h"
#include "tests/unit/support/test_support.h"

namespace {

std::vector<std::int16_t> Take(Synthesizer& synthesizer, int frames) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * kSynthesisChannels);
  synthesizer.Render(samples.data(), frames);
  return samples;
}

int Peak(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

class SynthesisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetModuleState();
    if (!std::filesystem::exists(kDefaultSoundfont)) {
      GTEST_SKIP() << "no General MIDI soundfont at " << kDefaultSoundfont;
    }
  }
  std::unique_ptr<Synthesizer> OpenDefault() {
    std::string error;
    auto synthesizer = Synthesizer::Open(kDefaultSoundfont, error);
    EXPECT_NE(synthesizer, nullptr) << error;
    return synthesizer;
  }
};

TEST_F(SynthesisTest, AFileThatIsNoSoundfontFailsWithOneLineNamingIt) {
  const testing_support::ScratchWindowsDirectory dir;
  const std::string text = dir.Write("notes.sf2", "[Tessivar]\nMute=0\n").string();
  const std::string empty = dir.Write("empty.sf2", "").string();
  // The right chunk names in a RIFF file too short to hold a bank.
  const std::string truncated = dir.Write("cut.sf2", std::string("RIFF\4\0\0\0sfbk", 12)).string();
  const std::string missing = (dir.path() / "absent.sf2").string();
  const std::string folder = dir.path().string();
  for (const std::string& path : {missing, folder, text, empty, truncated}) {
    std::string error;
    EXPECT_EQ(Synthesizer::Open(path, error), nullptr) << path;
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST_F(SynthesisTest, SilentUntilANoteThenSoundOnBothSidesUntilReleased) {
  auto synthesizer = OpenDefault();
  ASSERT_NE(synthesizer, nullptr);
  EXPECT_EQ(Peak(Take(*synthesizer, kSynthesisRate / 10)), 0);

  synthesizer->Send(PackShortMessage(0x90, 60, 64));
  const std::vector<std::int16_t> sound = Take(*synthesizer, kSynthesisRate / 10);
  int left = 0, right = 0;
  for (std::size_t i = 0; i < sound.size(); i += 2) {
    left = std::max(left, std::abs(static_cast<int>(sound[i])));
    right = std::max(right, std::abs(static_cast<int>(sound[i + 1])));
  }
  EXPECT_GT(left, 100);
  EXPECT_GT(right, 100);
  EXPECT_GT(synthesizer->ActiveVoices(), 0);

  // A note-on of velocity 0 ends the note, as on a device.
  synthesizer->Send(PackShortMessage(0x90, 60, 0));
  Take(*synthesizer, 3 * kSynthesisRate);
  EXPECT_EQ(synthesizer->ActiveVoices(), 0);
  EXPECT_EQ(Peak(Take(*synthesizer, kSynthesisRate / 10)), 0);
}

TEST_F(SynthesisTest, ReleaseAllEndsNotesOnEveryChannel) {
  auto synthesizer = OpenDefault();
  ASSERT_NE(synthesizer, nullptr);
  for (const std::uint8_t channel : {0, 7, 15}) {
    synthesizer->Send(PackShortMessage(0xC0 + channel, 19, 0));  // an organ holds its notes
    synthesizer->Send(PackShortMessage(0x90 + channel, 60 + channel, 64));
  }
  Take(*synthesizer, 3 * kSynthesisRate);
  EXPECT_GT(synthesizer->ActiveVoices(), 0) << "held notes still sound";
  synthesizer->ReleaseAll();
  Take(*synthesizer, 3 * kSynthesisRate);
  EXPECT_EQ(synthesizer->ActiveVoices(), 0);
}

TEST_F(SynthesisTest, ProgramChangeAndNoteOffGoToTheirChannel) {
  // The same note on a piano and on a flute sounds different; a note-off on
  // another channel leaves it sounding.
  std::vector<std::int16_t> takes[2];
  for (int i = 0; i < 2; ++i) {
    auto synthesizer = OpenDefault();
    ASSERT_NE(synthesizer, nullptr);
    synthesizer->Send(PackShortMessage(0xC3, i == 0 ? 0 : 73, 0));
    synthesizer->Send(PackShortMessage(0x93, 72, 64));
    synthesizer->Send(PackShortMessage(0x84, 72, 0));
    takes[i] = Take(*synthesizer, kSynthesisRate / 2);
    EXPECT_GT(Peak(std::vector<std::int16_t>(takes[i].end() - 2000, takes[i].end())), 100);
  }
  EXPECT_NE(takes[0], takes[1]);
}

TEST_F(SynthesisTest, TicksLandOnTheirFramesWhateverTheBlocksRendered) {
  // A view whose bottom rows cross the set: notes from the first ticks on.
  const JuliaConstant c = {-0.7269, 0.1889};
  const ViewWindow view = {-1.0, -0.2, 1.3, 0.3};
  constexpr std::uint64_t kTempo = 130;
  constexpr int kFrames = kSynthesisRate;  // about eight ticks
  std::vector<std::int16_t> whole, pieces;
  for (std::vector<std::int16_t>* out : {&whole, &pieces}) {
    auto synthesizer = OpenDefault();
    ASSERT_NE(synthesizer, nullptr);
    MusicPerformance performance(*synthesizer, 0, view, c, kTempo, 100);
    out->resize(static_cast<std::size_t>(kFrames) * kSynthesisChannels);
    if (out == &whole) {
      performance.Render(out->data(), kFrames);
    } else {
      // Blocks of odd sizes, none of them ending on a tick.
      int done = 0;
      for (int size = 1; done < kFrames; size = size * 3 % 1009 + 1) {
        const int frames = std::min(size, kFrames - done);
        performance.Render(out->data() + static_cast<std::size_t>(done) * 2, frames);
        done += frames;
      }
    }
    EXPECT_EQ(performance.FramesDone(), static_cast<std::uint64_t>(kFrames));
  }
  EXPECT_GT(Peak(whole), 1000);
  EXPECT_EQ(whole, pieces);
}

TEST(FrameAtMsTest, MillisecondsToFramesRoundDown) {
  EXPECT_EQ(FrameAtMs(0), 0u);
  EXPECT_EQ(FrameAtMs(1), 44u);
  EXPECT_EQ(FrameAtMs(250), 11025u);
  EXPECT_EQ(FrameAtMs(390), 17199u);
  EXPECT_EQ(FrameAtMs(1000000ull * 400), 17640000000ull);  // the longest export, no overflow
}

}  // namespace
