// The support of the tests of the explorer's module state, apart from the rest
// so that only those tests link the explorer.
#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/palette_store.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "tests/unit/support/test_support.h"

namespace testing_support {

void ResetModuleState() {
  saverSettings = {};
  settingsSection = kDefaultSection;
  settingsFileName = kDefaultSettingsFile;
  paletteFilePath.clear();
  ReleaseView();
  ReleasePalette();
  renderState.routine = EscapeTimeRoutine;
  configDialogState = {};
  ResetProcessState();
}

}  // namespace testing_support
