/*
 * Turns a WM_COMMAND wParam into the dialog's own command by looking the whole word up in a
 * constant table of notification and control id pairs; the caller then switches on the result.
 */
#include "windows/dialog/win32/dialog_commands.h"

#include "windows/resources/resource_ids.h"

namespace {

// WM_COMMAND's wParam: notification code in the high word, control id in the low.
constexpr std::uint64_t CommandWord(unsigned notification, unsigned id) {
  // The id must fit in 16 bits, or its upper bits would mix with the notification: 9 with id 1000
  // gives 0x903E8.
  return static_cast<std::uint64_t>(notification) << 16 | id;
}

constexpr unsigned kClicked = 0;         // BN_CLICKED
constexpr unsigned kComboSelChange = 1;  // CBN_SELCHANGE
constexpr unsigned kComboSelEndOk = 9;   // CBN_SELENDOK
constexpr unsigned kListSelChange = 1;   // LBN_SELCHANGE

struct CommandEntry {
  std::uint64_t wParam;
  DialogCommand command;
};

constexpr CommandEntry kCommands[] = {
    {CommandWord(kClicked, IDC_PLAY_SAMPLE), DialogCommand::playSample},
    {CommandWord(kClicked, IDC_MUTE), DialogCommand::mute},
    {CommandWord(kClicked, IDC_ANTI_ALIAS), DialogCommand::antiAlias},
    {CommandWord(kClicked, IDC_APPLY), DialogCommand::apply},
    {CommandWord(kClicked, IDC_DISCARD), DialogCommand::discard},
    {CommandWord(kClicked, IDC_SWAP), DialogCommand::swap},
    {CommandWord(kClicked, IDC_HOME), DialogCommand::home},
    {CommandWord(kComboSelChange, IDC_ALGORITHM), DialogCommand::algorithm},
    {CommandWord(kListSelChange, IDC_PALETTES), DialogCommand::palette},
    {CommandWord(kComboSelChange, IDC_INSTRUMENT), DialogCommand::instrument},
    {CommandWord(kComboSelEndOk, IDC_CONSTANT), DialogCommand::constant},
};

}  // namespace

// The match is exact, so another notification from a listed control, such as a combo box dropping
// down (7), falls through to none and OnCommand does nothing.
DialogCommand CommandFromWParam(std::uint64_t wParam) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.wParam == wParam) return entry.command;
  }
  return DialogCommand::none;
}
