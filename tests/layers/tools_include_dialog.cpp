// Must not compile: the tool is a face of its own and reaches no dialog state.
#include "explorer/dialog/config_dialog_state.h"
