#include "platform/portable/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ScratchWindowsDirectory;

std::string Read(const char* section, const char* key, const char* file = "qvrn.ini") {
  char buffer[256];
  platform::ReadProfileText(section, key, "<default>", buffer, sizeof buffer, file);
  return buffer;
}

TEST(ProfileIntTest, LeadingSignAndDigitsRule) {
  struct Case {
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {"12", 12},
      {"  12abc", 12},
      {"+7", 7},
      {"-1", -1},
      {"abc", 0},
      {"-", 0},
      // base prefixes, lower case only, as the profile functions read them
      {"0x1F", 31},
      {"0x1f2g", 498},
      {"0X1F", 0},
      {"-0x10", -16},
      {"0b101", 5},
      {"0b2", 0},
      {"0o17", 15},
      {"0O7", 0},
      {"010", 10},
      {"0x", 0},
      {"0xFFFFFFFF", -1},
      {"4294967297", 1},
      {"4294967295", -1},
      {"2147483648", INT32_MIN},
      {"1.9", 1},
      {"\t 5", 5},
      {"- 5", 0},
      // the read goes through a 30-character buffer: digits past 29 characters are cut
      {"000000000000000000000000000012", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini::ParseProfileInt(c.value, 77), c.expected) << "'" << c.value << "'";
  }
  EXPECT_EQ(ini::ParseProfileInt("", 77), 77);
}

TEST(ProfileFileTest, LookupFollowsTheProfileRules) {
  ScratchWindowsDirectory dir;
  dir.Write("qvrn.ini",
            "Outside=before any section\r\n"
            "[Other]\r\n"
            "Key=other\r\n"
            "  [ Spaced ]  \r\n"  // white space inside the brackets is no part of the name
            "Key=spaced\r\n"
            "[TESSIVAR]\n"
            "  Spaced Key  =   padded value   \n"
            "Quoted=\"in quotes\"\n"
            "Single='x'\n"
            "Half=\"open\n"
            "Empty=\n"
            "NoEquals\n"
            "Dup=first\n"
            "dup=second\n"
            "; Comment=1\n"
            "[Tessivar]\n"
            "Later=second section of the same name\n");
  EXPECT_EQ(Read("tessivar", "spaced key"), "padded value");
  EXPECT_EQ(Read("Tessivar", "Quoted"), "in quotes");
  EXPECT_EQ(Read("Tessivar", "Single"), "x");
  EXPECT_EQ(Read("Tessivar", "Half"), "\"open");
  EXPECT_EQ(Read("Tessivar", "Empty"), "");
  EXPECT_EQ(Read("Tessivar", "NoEquals"), "<default>");
  EXPECT_EQ(Read("Tessivar", "DUP"), "first");
  EXPECT_EQ(Read("Tessivar", "Comment"), "<default>");
  EXPECT_EQ(Read("Tessivar", "Later"), "<default>");  // only the first section counts
  EXPECT_EQ(Read("spaced", "Key"), "spaced");
  EXPECT_EQ(Read("Other", "key"), "other");
  EXPECT_EQ(Read("Missing", "Key"), "<default>");
  EXPECT_EQ(Read("Tessivar", "Quoted", "absent.ini"), "<default>");
  EXPECT_EQ(platform::ReadProfileInt("Tessivar", "Empty", 5, "qvrn.ini"), 5);
  EXPECT_EQ(platform::ReadProfileInt("Tessivar", "Quoted", 5, "qvrn.ini"), 0);
}

// The file as UTF-16 units, with the byte-order mark if asked.
std::string Utf16(const std::string& text, bool littleEndian, bool mark = true) {
  std::string out = mark ? (littleEndian ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (const char c : text) {
    out += littleEndian ? c : '\0';
    out += littleEndian ? '\0' : c;
  }
  return out;
}

TEST(ProfileFileTest, EncodingsLineEndsAndBracketsAsTheWindowsReaderTakesThem) {
  const std::string body = "[Tessivar]\r\nMute=0\r\n";
  struct Case {
    std::string file;
    const char* value;  // nullptr: not found
  };
  const Case cases[] = {
      {Utf16(body, true), "0"},
      {Utf16(body, false), "0"},
      {Utf16(body, true) + "x", "0"},       // a last odd byte is ignored
      {Utf16(body, true, false), nullptr},  // no mark: 8-bit text, which finds nothing
      {Utf16(body, false, false), nullptr},
      {"\xFF\xFE" + body, nullptr},  // a mark before 8-bit text
      {"\xEF\xBB\xBF" + Utf16(body, true, false), nullptr},
      {Utf16("[Tessivar]\rMute=0\r", true), "0"},
      {"[Tessivar]\rMute=0\r", "0"},  // a lone CR ends a line
      {"[Tessivar]\nMute=0", "0"},
      {"[Tessivar]\r\rMute=0\n\r", "0"},
      {"[Tessivar]\r\nMute=0\r1\r\n", "0"},
      {"[Tessivar\r]\r\nMute=0\r\n", nullptr},
      {"[ Tessivar ]\r\nMute=0\r\n", "0"},  // white space inside the brackets goes
      {"  [\t\x0b\x1aTessivar\x0c ]  \r\nMute=0\r\n", "0"},
      {"[\xA0Tessivar]\r\nMute=0\r\n", nullptr},  // a no-break space is no white space
      {"[Tess ivar]\r\nMute=0\r\n", nullptr},
      {"[Tessivar] ; note\r\nMute=0\r\n", "0"},
      {"[Tessivar]]\r\nMute=0\r\n", nullptr},  // the name runs to the last "]"
      {"[Tessivar] x ]\r\nMute=0\r\n", nullptr},
      {Utf16("[Tessivar]\r\nMut\xE9=1\r\nMute=0\r\n", true), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    std::string value;
    EXPECT_EQ(ini::Find(c.file, "Tessivar", "Mute", value), c.value != nullptr);
    if (c.value) {
      EXPECT_EQ(value, c.value);
    }
  }
  // A unit above 0x7F is no digit.
  // A unit above 0x7F is no digit: "Mute=" then U+FF15, a full-width 5.
  std::string value;
  ASSERT_TRUE(ini::Find(Utf16("[Tessivar]\nMute=", true) + "\x15\xFF", "Tessivar", "Mute", value));
  EXPECT_EQ(ini::ParseProfileInt(value, 7), 0);
}

TEST(ProfileFileTest, WritesKeepTheFilesEncodingAndLineEnds) {
  const struct {
    std::string before, after;
  } cases[] = {
      {Utf16("[Tessivar]\r\nMute=0\r\n", true), Utf16("[Tessivar]\r\nMute=v\r\n", true)},
      {Utf16("[A]\nk=1\n", false), Utf16("[A]\nk=1\n[Tessivar]\nMute=v\n", false)},
      {Utf16("[Tessivar]\r\nX=1", true) + "z",
       Utf16("[Tessivar]\r\nX=1\r\nMute=v\r\n", true) + "z"},
      {"[Tessivar]\rX=1\r[B]\r", "[Tessivar]\rX=1\rMute=v\r[B]\r"},
      {"[ tessivar ]\r\nmute=0\r\n", "[ tessivar ]\r\nMute=v\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before));
    std::string text = c.before;
    ini::Replace(text, "Tessivar", "Mute", "v");
    EXPECT_EQ(text, c.after);
  }
}

TEST(ProfileFileTest, StringValuesAreCutAt255Characters) {
  ScratchWindowsDirectory dir;
  dir.Write("qvrn.ini", "[S]\nLong=" + std::string(300, 'x') + "\n");
  char buffer[256];
  EXPECT_EQ(platform::ReadProfileText("S", "Long", "", buffer, sizeof buffer, "qvrn.ini"), 255u);
  EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
}

TEST(ProfileFileTest, WritesReplaceInPlaceAppendAndCreate) {
  ScratchWindowsDirectory dir;
  dir.Write("qvrn.ini",
            "; kept comment\r\n"
            "[Tessivar]\r\n"
            "mute = 0\r\n"
            "\r\n"
            "[Other]\r\n"
            "A=1\r\n");
  EXPECT_TRUE(platform::WriteProfileText("TESSIVAR", "Mute", "1", "qvrn.ini"));
  EXPECT_TRUE(platform::WriteProfileText("Tessivar", "Instrument", "5", "qvrn.ini"));
  EXPECT_TRUE(platform::WriteProfileText("New", "Key", "v", "qvrn.ini"));
  EXPECT_EQ(dir.Read("qvrn.ini"),
            "; kept comment\r\n"
            "[Tessivar]\r\n"
            "Mute=1\r\n"
            "Instrument=5\r\n"
            "\r\n"
            "[Other]\r\n"
            "A=1\r\n"
            "[New]\r\n"
            "Key=v\r\n");
  EXPECT_TRUE(platform::WriteProfileText("S", "K", "v", "fresh.ini"));
  EXPECT_EQ(dir.Read("fresh.ini"), "[S]\r\nK=v\r\n");
  EXPECT_FALSE(platform::WriteProfileText("S", "K", "v", "no/such/dir/x.ini"));
}

TEST(ProfileFileTest, WritesChangeOnlyTheirLineAndKeepEveryOtherByte) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* after;
  };
  const Case cases[] = {
      // a byte-order mark stays, and the section behind it is found
      {"\xEF\xBB\xBF[Tessivar]\r\nMute=0\r\n", "Tessivar", "Mute",
       "\xEF\xBB\xBF[Tessivar]\r\nMute=v\r\n"},
      {"\xEF\xBB\xBF", "S", "K", "\xEF\xBB\xBF[S]\r\nK=v\r\n"},
      // LF endings, spacing, tabs and odd lines stay; a new line ends like the others
      {"; note\n[Tessivar]\n  Mute = 0 \n\tOther=x\n\n[B]\nk=v", "tessivar", "Instrument",
       "; note\n[Tessivar]\n  Mute = 0 \n\tOther=x\nInstrument=v\n\n[B]\nk=v"},
      {"[Tessivar]\n  Mute = 0 \nlast", "Tessivar", "MUTE", "[Tessivar]\nMUTE=v\nlast"},
      // a last line without an ending gets one before anything follows it
      {"[A]\nk=1", "A", "j", "[A]\nk=1\nj=v\n"},
      {"[A]\r\nk=1", "New", "K", "[A]\r\nk=1\r\n[New]\r\nK=v\r\n"},
      {"[A]\r\nk=1\r", "A", "j", "[A]\r\nk=1\r\nj=v\r\n"},
      // entries before any section belong to the section ""
      {"x=1\n[A]\n", "", "y", "x=1\ny=v\n[A]\n"},
      {"[A]\n", "", "y", "y=v\n[A]\n"},
      // only the first section of a name takes the key
      {"[A]\r\n[B]\r\n[a]\r\nk=1\r\n", "A", "k", "[A]\r\nk=v\r\n[B]\r\n[a]\r\nk=1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::string text = c.before;
    ini::Replace(text, c.section, c.key, "v");
    EXPECT_EQ(text, c.after);
    std::string value;
    EXPECT_TRUE(ini::Find(text, c.section, c.key, value));
    EXPECT_EQ(value, "v");
  }
}

// Write in a child process that cannot get past a file's permissions (as
// root, it gives up the capabilities that override them) or may only write
// files up to a size; the child exits with 0 when the write failed.
int WriteFailsIn(const char* limit, const std::string& directory) {
  if (std::string(limit) == "unreadable") {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capget, &header, data);
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    if (syscall(SYS_capset, &header, data) != 0) return 2;
    const int probe = open((directory + "/qvrn.ini").c_str(), O_RDONLY);
    if (probe >= 0) return 3;  // still readable
  } else {
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    const rlimit small = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &small);
  }
  portable::SetWindowsDirectory(directory);
  return platform::WriteProfileText("Tessivar", "Mute", "0", "qvrn.ini") ? 1 : 0;
}

TEST(ProfileFileTest, AFailedWriteLeavesTheFileWhole) {
  const std::string big = "[Tessivar]\r\nMute=1\r\n; " + std::string(3000, 'x') + "\r\n";
  for (const char* limit : {"unreadable", "file size"}) {
    SCOPED_TRACE(limit);
    ScratchWindowsDirectory dir;
    const std::filesystem::path file = dir.Write("qvrn.ini", big);
    if (std::string(limit) == "unreadable") chmod(file.c_str(), 0200);
    EXPECT_EXIT(std::exit(WriteFailsIn(limit, dir.path().string())), testing::ExitedWithCode(0),
                "");
    chmod(file.c_str(), 0600);
    EXPECT_EQ(dir.Read("qvrn.ini"), big);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);  // qvrn.ini and System32
  }
}

TEST(ProfileFileTest, WritesKeepTheByteOrderMarkPermissionsAndSymbolicLinks) {
  ScratchWindowsDirectory dir;
  const std::filesystem::path real = dir.Write("real.ini", "\xEF\xBB\xBF[Tessivar]\nMute=1\n");
  chmod(real.c_str(), 0640);
  std::filesystem::create_symlink("real.ini", dir.path() / "qvrn.ini");
  EXPECT_TRUE(platform::WriteProfileText("Tessivar", "Mute", "0", "qvrn.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "qvrn.ini"));
  EXPECT_EQ(dir.Read("real.ini"), "\xEF\xBB\xBF[Tessivar]\nMute=0\n");
  struct stat status;
  ASSERT_EQ(stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // A directory where the file should be is not a file to replace.
  std::filesystem::create_directory(dir.path() / "dir.ini");
  EXPECT_FALSE(platform::WriteProfileText("S", "K", "v", "dir.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "dir.ini"));
}

// A device or a pipe is written as it is: never replaced by a regular file,
// and nothing of a temporary file is left beside it.
TEST(ProfileFileTest, WritesGoStraightToADeviceOrAPipe) {
  ScratchWindowsDirectory dir;
  const std::filesystem::path fifo = dir.path() / "pipe.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // The reader waits for the writer; the write's read of the old text does not
  // wait for anyone, since nobody writes to the pipe.
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  EXPECT_TRUE(platform::WriteProfileText("Tessivar", "Mute", "0", "pipe.ini"));
  reader.join();
  EXPECT_EQ(received, "[Tessivar]\r\nMute=0\r\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  EXPECT_TRUE(platform::WriteProfileText("Tessivar", "Mute", "0", "/dev/null"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_FALSE(std::filesystem::exists("/dev/.null." + std::to_string(getpid()) + ".0.tmp"));
  // Only the pipe and System32 in the directory: no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

// The write fails before anything is made where no temporary file can be made
// beside the target, and leaves the old file as it was.
TEST(ProfileFileTest, AWriteThatCannotBeginLeavesTheFileAndNoTrace) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
  ScratchWindowsDirectory dir;
  const std::filesystem::path locked = dir.path() / "locked";
  std::filesystem::create_directory(locked);
  const std::string old = "[Tessivar]\nMute=1\n";
  std::ofstream(locked / "qvrn.ini", std::ios::binary) << old;
  chmod(locked.c_str(), 0500);
  EXPECT_FALSE(platform::WriteProfileText("Tessivar", "Mute", "0", (locked / "qvrn.ini").c_str()));
  chmod(locked.c_str(), 0700);
  EXPECT_EQ(dir.Read("locked/qvrn.ini"), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked),
                          std::filesystem::directory_iterator()),
            1);
}

// The entries a writer that rewrites the section must keep: as they stand,
// in the first section of the name, lines without "=" left out.
TEST(ProfileTextTest, SectionEntriesAreTheFirstSectionsLinesAsTheyStand) {
  const std::string text =
      "\xEF\xBB\xBF; comment\r\nTop=1\r\n[tessivar]\r\n  Motion = slow ; x \r\nnot an entry\r\n"
      "Julia Window=1+1i,2+2i\n\n[Other]\nOther=1\n[Tessivar]\nLater=2\n";
  const auto entries = ini::SectionEntries(text, "Tessivar");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "Motion");
  EXPECT_EQ(entries[0].line, "  Motion = slow ; x ");
  EXPECT_EQ(entries[1].key, "Julia Window");
  EXPECT_EQ(entries[1].line, "Julia Window=1+1i,2+2i");
  EXPECT_TRUE(ini::SectionEntries(text, "Missing").empty());
  EXPECT_EQ(ini::SectionEntries(text, "")[0].line, "Top=1");
}

}  // namespace
