// Must not compile: the render layer cannot see the explorer's model above it.
#include "explorer/module/settings.h"
