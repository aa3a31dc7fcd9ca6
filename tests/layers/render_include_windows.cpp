// Must not compile: the render layer cannot see the Windows faces' state.
#include "windows/module/settings.h"
