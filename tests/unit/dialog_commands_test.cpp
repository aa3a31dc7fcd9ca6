// The Win32 dialog's control ids and notification codes, mapped to the model's commands.
#include "windows/dialog/win32/dialog_commands.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "windows/resources/resource_ids.h"

namespace {

// WM_COMMAND's wParam from a notification code and a control id.
constexpr std::uint64_t Command(std::uint64_t notification, std::uint64_t id) {
  return notification << 16 | id;
}

TEST(CommandFromWParamTest, MatchesNotificationAndControlTogether) {
  struct Case {
    std::uint64_t wParam;
    DialogCommand command;
  };
  const Case cases[] = {
      // The eleven commands, each with the one notification that counts.
      {IDC_PLAY_SAMPLE, DialogCommand::playSample},
      {IDC_MUTE, DialogCommand::mute},
      {IDC_ANTI_ALIAS, DialogCommand::antiAlias},
      {IDC_APPLY, DialogCommand::apply},
      {IDC_DISCARD, DialogCommand::discard},
      {IDC_SWAP, DialogCommand::swap},
      {IDC_HOME, DialogCommand::home},
      {Command(1, IDC_ALGORITHM), DialogCommand::algorithm},    // CBN_SELCHANGE
      {Command(1, IDC_PALETTES), DialogCommand::palette},       // LBN_SELCHANGE
      {Command(1, IDC_INSTRUMENT), DialogCommand::instrument},  // CBN_SELCHANGE
      {Command(9, IDC_CONSTANT), DialogCommand::constant},      // CBN_SELENDOK
      // Enter, Esc and nothing at all.
      {1, DialogCommand::none},  // IDOK
      {2, DialogCommand::none},  // IDCANCEL
      {0, DialogCommand::none},
      // Other notifications of the same controls.
      {Command(5, IDC_PLAY_SAMPLE), DialogCommand::none},  // BN_DOUBLECLICKED
      {Command(6, IDC_APPLY), DialogCommand::none},        // BN_SETFOCUS
      {Command(7, IDC_DISCARD), DialogCommand::none},      // BN_KILLFOCUS
      {Command(9, IDC_ALGORITHM), DialogCommand::none},    // CBN_SELENDOK of the algorithm list
      {Command(7, IDC_ALGORITHM), DialogCommand::none},    // CBN_DROPDOWN
      {Command(2, IDC_PALETTES), DialogCommand::none},     // LBN_DBLCLK
      {Command(4, IDC_PALETTES), DialogCommand::none},     // LBN_SETFOCUS
      {Command(9, IDC_INSTRUMENT), DialogCommand::none},   // CBN_SELENDOK of the instrument list
      {Command(1, IDC_CONSTANT), DialogCommand::none},     // CBN_SELCHANGE: SELENDOK only
      {Command(5, IDC_CONSTANT), DialogCommand::none},   // CBN_EDITCHANGE: typed text is never read
      {Command(10, IDC_CONSTANT), DialogCommand::none},  // CBN_SELENDCANCEL
      {Command(0, IDC_CONSTANT), DialogCommand::none},
      {Command(0, IDC_ALGORITHM), DialogCommand::none},
      {Command(0, IDC_PALETTES), DialogCommand::none},
      {Command(0, IDC_INSTRUMENT), DialogCommand::none},
      {Command(1, IDC_PLAY_SAMPLE), DialogCommand::none},
      // Controls that are no command: the radio buttons are read at "Apply".
      {IDC_CYCLE_FORWARD, DialogCommand::none},
      {IDC_CYCLE_BACKWARD, DialogCommand::none},
      {IDC_MASTER_TEMPO, DialogCommand::none},
      {IDC_REDRAW_SPEED, DialogCommand::none},
      {IDC_PROGRESS, DialogCommand::none},
      // Bits beyond the low 32 belong to the whole wParam too.
      {std::uint64_t{1} << 32 | IDC_PLAY_SAMPLE, DialogCommand::none},
      {std::uint64_t{1} << 63 | Command(9, IDC_CONSTANT), DialogCommand::none},
      {0xFFFFFFFF00000000u | IDC_APPLY, DialogCommand::none},
      {std::uint64_t{0x10000} << 16 | Command(1, IDC_ALGORITHM), DialogCommand::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandFromWParam(c.wParam), c.command) << "wParam " << c.wParam;
  }
}

}  // namespace
