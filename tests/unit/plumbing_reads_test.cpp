// The settings and palette reads that the tool and the Linux saver share.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/portable/portable.h"
#include "plumbing/default_paths.h"
#include "plumbing/palette_read.h"
#include "plumbing/settings_read.h"
#include "plumbing/windows_directory.h"
#include "render/palette_file.h"
#include "tests/unit/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory (with the System32 of a Windows directory, unused here).
class PlumbingReadsTest : public testing::Test {
 protected:
  std::string Put(const char* name, const std::string& bytes) const {
    return scratch_.Write(name, bytes).string();
  }
  std::string Fifo(const char* name) const {
    const fs::path path = dir_ / name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path.string();
  }

  testing_support::ScratchWindowsDirectory scratch_;
  const fs::path& dir_ = scratch_.path();
};

TEST_F(PlumbingReadsTest, SettingsReadsAndTheirOutcomes) {
  const std::string file = Put("qvrn.ini", "[Tessivar]\nRedraw Speed=0x0c\nMute=0\n");
  // The tool's default file: the one in the Windows directory.
  EXPECT_EQ(plumbing::ProfileSettingsPath(), file);
  plumbing::SettingsLoad load = plumbing::LoadSettingsFile(file);
  EXPECT_EQ(load.read, plumbing::SettingsRead::loaded);
  EXPECT_EQ(load.settings.redrawSpeed, 12);
  EXPECT_FALSE(load.settings.mute);

  struct Case {
    const char* what;
    std::string path;
    plumbing::SettingsRead read;
  };
  const Case cases[] = {
      {"missing", (dir_ / "none.ini").string(), plumbing::SettingsRead::missing},
      {"a directory", dir_.string(), plumbing::SettingsRead::unreadable},
      {"just over 1 MiB",
       Put("big.ini",
           "[Tessivar]\nRedraw Speed=3\n" + std::string(plumbing::kMaxSettingsBytes - 25, ';')),
       plumbing::SettingsRead::tooLarge},
      // A pipe that nobody writes to holds nothing, at once: no wait for a writer.
      {"a pipe without a writer", Fifo("pipe.ini"), plumbing::SettingsRead::loaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load = plumbing::LoadSettingsFile(c.path);
    EXPECT_EQ(load.read, c.read);
    EXPECT_EQ(load.settings.redrawSpeed, SaverSettings{}.redrawSpeed);
    EXPECT_EQ(load.why.empty(), c.read != plumbing::SettingsRead::unreadable) << load.why;
  }
  // Exactly 1 MiB is still a settings file.
  const std::string full = "[Tessivar]\nRedraw Speed=3\n";
  load = plumbing::LoadSettingsFile(
      Put("full.ini", full + std::string(plumbing::kMaxSettingsBytes - full.size(), ';')));
  EXPECT_EQ(load.read, plumbing::SettingsRead::loaded);
  EXPECT_EQ(load.settings.redrawSpeed, 3);
}

TEST_F(PlumbingReadsTest, FilesInTheWindowsDirectory) {
  const std::string longest(plumbing::kWindowsDirectorySize - 1, 'w');
  struct Case {
    std::string directory;
    const char* fileName;
    std::string file;      // what the profile functions open for the name
    std::string palettes;  // the installed palettes
  };
  const Case cases[] = {
      {"/srv/win", "qvrn.ini", "/srv/win/qvrn.ini", "/srv/win\\System32\\palettes.bin"},
      // A root, or a directory given with its separator: not doubled.
      {"/", "qvrn.ini", "/qvrn.ini", "/\\System32\\palettes.bin"},
      {"/srv/win/", "qvrn.ini", "/srv/win/qvrn.ini", "/srv/win/\\System32\\palettes.bin"},
      // A name with a directory or a drive of its own is not looked up there.
      {"/srv/win", "sub\\qvrn.ini", "sub\\qvrn.ini", "/srv/win\\System32\\palettes.bin"},
      {"/srv/win", "/etc/qvrn.ini", "/etc/qvrn.ini", "/srv/win\\System32\\palettes.bin"},
      {"/srv/win", "C:qvrn.ini", "C:qvrn.ini", "/srv/win\\System32\\palettes.bin"},
      // No Windows directory: the bare name; the palettes' path as it is made.
      {"", "qvrn.ini", "qvrn.ini", "\\System32\\palettes.bin"},
      // 255 characters fit; one more is no directory rather than a cut one.
      {longest, "qvrn.ini", longest + "/qvrn.ini", longest + "\\System32\\palettes.bin"},
      {longest + "w", "qvrn.ini", "qvrn.ini", "\\System32\\palettes.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + " " + c.fileName);
    portable::SetWindowsDirectory(c.directory);
    EXPECT_EQ(plumbing::WindowsDirectoryFile(c.fileName), c.file);
    const std::string palettes = plumbing::SystemPaletteFilePath();
    EXPECT_EQ(palettes, c.palettes);
    EXPECT_EQ(palettes.capacity(), palettes.size());  // held in exactly its length
  }
}

TEST_F(PlumbingReadsTest, PaletteReadsAndTheirOutcomes) {
  const std::vector<unsigned char> three = testing_support::PaletteFileBytes(3, 3);
  const std::string file = Put("palettes.bin", std::string(three.begin(), three.end()));
  // A count of 70000 palettes whose blocks go on past what is read.
  std::vector<unsigned char> huge = testing_support::PaletteFileBytes(70000, 1);
  const std::string hugeFile = Put("huge.bin", std::string(huge.begin(), huge.end()));
  fs::resize_file(hugeFile, kMaxPaletteBytes + kPaletteBlockSize);

  struct Case {
    const char* what;
    std::string path;
    int index;
    plumbing::PaletteRead read;
  };
  const Case cases[] = {
      {"the last palette", file, 2, plumbing::PaletteRead::found},
      {"one past the count", file, 3, plumbing::PaletteRead::absent},
      {"a negative index", file, -1, plumbing::PaletteRead::absent},
      {"missing", (dir_ / "none.bin").string(), 0, plumbing::PaletteRead::missing},
      {"a directory", dir_.string(), 0, plumbing::PaletteRead::unreadable},
      {"a pipe without a writer", Fifo("pipe.bin"), 0, plumbing::PaletteRead::absent},
      {"within the count, beyond 64 MiB", hugeFile, 65535, plumbing::PaletteRead::beyondLimit},
      {"beyond the count and 64 MiB", hugeFile, 70000, plumbing::PaletteRead::absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const plumbing::PaletteLoad load = plumbing::LoadPaletteFile(c.path, c.index);
    EXPECT_EQ(load.read, c.read);
    EXPECT_EQ(load.why.empty(), c.read != plumbing::PaletteRead::unreadable) << load.why;
    Palette expected = GreyPalette();
    if (c.read == plumbing::PaletteRead::found) {
      ASSERT_TRUE(ReadPaletteBlock(three.data(), three.size(), c.index, expected));
    }
    EXPECT_EQ(load.palette, expected);
  }
}

}  // namespace
