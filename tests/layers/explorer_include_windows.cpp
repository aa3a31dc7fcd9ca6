// Must not compile: the explorer's model knows no window system; the Win32 face maps its ids.
#include "windows/resources/resource_ids.h"
