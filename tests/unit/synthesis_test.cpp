#include "music/synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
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
    testing_support::ResetProcessState();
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

// A SoundFont 2 bank's chunks, as data: a chunk is a tag and its contents,
// a list a tag, a type and its chunks.
std::string Chunk(const std::string& tag, const std::string& data) {
  std::string out = tag;
  for (int i = 0; i < 4; ++i) out += static_cast<char>(data.size() >> (8 * i) & 0xFF);
  return out + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
std::string List(const std::string& type, const std::string& chunks) {
  return Chunk("LIST", type + chunks);
}
// The nine preset tables, each with its closing record; sizes[tag] overrides
// a table's size, and a missing tag in order leaves that table out.
std::string Bank(const std::vector<std::pair<std::string, std::size_t>>& tables,
                 const std::string& info = Chunk("ifil", std::string("\2\0\1\0", 4)),
                 const std::string& samples = Chunk("smpl", std::string(92, '\0'))) {
  std::string presets;
  for (const auto& [tag, size] : tables) presets += Chunk(tag, std::string(size, '\0'));
  return Chunk("RIFF", "sfbk" + List("INFO", info) + List("sdta", samples) + List("pdta", presets));
}
const std::vector<std::pair<std::string, std::size_t>> kTables = {
    {"phdr", 76}, {"pbag", 8},  {"pmod", 10}, {"pgen", 8}, {"inst", 44},
    {"ibag", 8},  {"imod", 10}, {"igen", 8},  {"shdr", 92}};

std::vector<std::pair<std::string, std::size_t>> With(const std::string& tag, std::size_t size) {
  auto tables = kTables;
  for (auto& table : tables) {
    if (table.first == tag) table.second = size;
  }
  return tables;
}

TEST(SoundfontDamageTest, EachPartOfABankIsCheckedBeforeTheLibraryReadsIt) {
  const testing_support::ScratchWindowsDirectory dir;
  const std::string whole = Bank(kTables);
  auto withoutTable = kTables;
  withoutTable.erase(withoutTable.begin() + 3);
  auto swapped = kTables;
  std::swap(swapped[1], swapped[2]);
  std::string longer = whole;
  longer[4] = static_cast<char>(longer[4] + 2);  // the RIFF size says two bytes more
  std::string wrongList = whole;
  wrongList.replace(wrongList.find("sdta"), 4, "sdtx");
  const struct {
    const char* name;
    std::string bytes;
    const char* damage;  // a part of the reason; empty for a sound bank
  } cases[] = {
      {"whole", whole, ""},
      {"dls", Chunk("RIFF", "DLS " + Chunk("colh", "1234")), ""},
      {"trailing bytes", whole + "junk", ""},
      {"cut", whole.substr(0, whole.size() / 2), "cut short"},
      {"longer", longer, "cut short"},
      {"not riff", "RIFX" + whole.substr(4), "no RIFF file"},
      {"wave", Chunk("RIFF", "WAVE" + Chunk("fmt ", "1234")), "no SoundFont 2 bank"},
      {"a table of half a record", Bank(With("pgen", 6)), "table 'pgen'"},
      {"an empty table", Bank(With("shdr", 0)), "table 'shdr'"},
      {"a table missing", Bank(withoutTable), "lacks tables"},
      {"tables swapped", Bank(swapped), "table 'pbag'"},
      {"no version", Bank(kTables, Chunk("INAM", "bank")), "no version"},
      {"no samples", Bank(kTables, Chunk("ifil", std::string("\2\0\1\0", 4)), Chunk("junk", "12")),
       "holds no samples"},
      {"a list renamed", wrongList, "sdta list"},
      {"only the head", whole.substr(0, 12), "cut short"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Write("bank.sf2", c.bytes).string();
    const std::string damage = SoundfontDamage(path);
    if (*c.damage == '\0') {
      EXPECT_EQ(damage, "") << c.name;
    } else {
      EXPECT_NE(damage.find(c.damage), std::string::npos) << c.name << ": " << damage;
    }
  }
}

TEST_F(SynthesisTest, ADamagedBankIsRefusedWithOneLineOfOurs) {
  // The system's bank cut short, and with its preset part's sizes broken.
  std::ifstream in(kDefaultSoundfont, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 1000u);
  EXPECT_EQ(SoundfontDamage(kDefaultSoundfont), "");
  std::string broken = whole;
  const std::size_t presets = broken.find("pdta");
  ASSERT_NE(presets, std::string::npos);
  broken.replace(presets + 8, 4, "\xff\xff\xff\x7f");  // the first table's size
  const testing_support::ScratchWindowsDirectory dir;
  for (const std::string& bytes : {whole.substr(0, whole.size() / 2), broken}) {
    const std::string path = dir.Write("damaged.sf2", bytes).string();
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Synthesizer::Open(path, error), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(error.find("'" + path + "' is a damaged soundfont: "), std::string::npos) << error;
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

TEST(EndFrameWithinTest, LongPiecesAreRefusedHoweverTheProductWouldWrap) {
  constexpr std::uint64_t kLimit = 1'073'000'000;  // about a WAV file's frames
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t ticks, tempo;
    std::optional<std::uint64_t> frame;
  };
  const Case cases[] = {
      {0, 130, 0},
      {312, 0, 0},
      {312, 130, FrameAtMs(312 * 130)},
      // The last frame that fits, and one millisecond more.
      {1, kLimit * 1000 / kSynthesisRate, FrameAtMs(kLimit * 1000 / kSynthesisRate)},
      {1, kLimit * 1000 / kSynthesisRate + 1, std::nullopt},
      // ticks x tempo x 44100 passes 2^64 in both: wrapped, one tick more made
      // a short piece (a WAV of 68 bytes) where one tick fewer was refused.
      {397873, 2102648415, std::nullopt},
      {397872, 2102648415, std::nullopt},
      // ticks x tempo itself passes 2^64, and lands just past it.
      {kMax / 1000 + 1, 1000, std::nullopt},
      {kMax, kMax, std::nullopt},
      {(1ull << 32) + 1, (1ull << 32) - 1, std::nullopt},  // 2^64 - 1 exactly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EndFrameWithin(c.ticks, c.tempo, kLimit), c.frame) << c.ticks << " x " << c.tempo;
  }
}

}  // namespace
