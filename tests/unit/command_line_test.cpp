// The screen saver command line: roles, handles and the program path in front.
#include "windows/host/command_line.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* line;
  SaverMode mode;
  std::uintptr_t window;
};

const char* ModeName(SaverMode mode) {
  switch (mode) {
    case SaverMode::saver:
      return "saver";
    case SaverMode::preview:
      return "preview";
    case SaverMode::configure:
      return "configure";
    case SaverMode::changePassword:
      return "changePassword";
  }
  return "?";
}

TEST(command_line_test, roles_and_handles) {
  const Case cases[] = {
      // The full-screen saver, in every spelling the system uses.
      {"quorvane.scr /s", SaverMode::saver, 0},
      {"quorvane.scr /S", SaverMode::saver, 0},
      {"quorvane.scr -s", SaverMode::saver, 0},
      {"quorvane.scr   \t/s", SaverMode::saver, 0},
      // The preview: "p" or "l" with the parent's handle in decimal.
      {"quorvane.scr /p 1234", SaverMode::preview, 1234},
      {"quorvane.scr /P 1234", SaverMode::preview, 1234},
      {"quorvane.scr -l 65616", SaverMode::preview, 65616},
      {"quorvane.scr /p:77", SaverMode::preview, 77},
      {"quorvane.scr /p", SaverMode::preview, 0},  // no handle: no window to live in
      {"quorvane.scr /p x12", SaverMode::preview, 0},
      // The dialog: "c", "c:HWND", "c HWND", or no option at all.
      {"quorvane.scr /c", SaverMode::configure, 0},
      {"quorvane.scr /c:4242", SaverMode::configure, 4242},
      {"quorvane.scr /C 4242", SaverMode::configure, 4242},
      {"quorvane.scr -c:4242", SaverMode::configure, 4242},
      {"quorvane.scr", SaverMode::configure, 0},
      {"quorvane.scr   ", SaverMode::configure, 0},
      {"", SaverMode::configure, 0},
      // The password change of older systems, with its owner window.
      {"quorvane.scr /a", SaverMode::changePassword, 0},
      {"quorvane.scr /A 99", SaverMode::changePassword, 99},
      // Options the library does not know: the dialog, as with no option.
      {"quorvane.scr /x", SaverMode::configure, 0},
      {"quorvane.scr //s", SaverMode::configure, 0},
  };
  for (const Case& c : cases) {
    const SaverCommand command = ParseCommandLine(c.line);
    EXPECT_STREQ(ModeName(command.mode), ModeName(c.mode)) << "line: " << c.line;
    EXPECT_EQ(command.window, c.window) << "line: " << c.line;
  }
}

TEST(command_line_test, program_path_is_skipped_whole) {
  // Letters and slashes inside the path are not options.
  EXPECT_EQ(ParseCommandLine("\"C:\\Program Files\\s\\quorvane.scr\" /p 5").mode,
            SaverMode::preview);
  EXPECT_EQ(ParseCommandLine("\"C:\\Program Files\\s\\quorvane.scr\" /p 5").window, 5u);
  EXPECT_EQ(ParseCommandLine("C:\\WINDOWS\\system32\\quorvane.scr /s").mode, SaverMode::saver);
  EXPECT_EQ(ParseCommandLine("Z:/work/s/quorvane.scr").mode, SaverMode::configure);
  EXPECT_EQ(ParseCommandLine("\"C:\\quorvane.scr\"/s").mode, SaverMode::saver);
  EXPECT_EQ(ParseCommandLine("  quorvane.scr /s").mode, SaverMode::saver);
  // A quote that never closes leaves nothing after the path.
  EXPECT_EQ(ParseCommandLine("\"C:\\quorvane.scr /s").mode, SaverMode::configure);
  EXPECT_EQ(ParseCommandLine(nullptr).mode, SaverMode::configure);
}

TEST(command_line_test, handles_too_large_are_no_window) {
  EXPECT_EQ(ParseCommandLine("q.scr /p 18446744073709551615").window,
            static_cast<std::uintptr_t>(18446744073709551615ull));
  EXPECT_EQ(ParseCommandLine("q.scr /p 18446744073709551616").window, 0u);
  EXPECT_EQ(ParseCommandLine("q.scr /p 99999999999999999999999").window, 0u);
}

}  // namespace
