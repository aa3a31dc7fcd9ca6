// Must not compile: the motion layer cannot see the plumbing above it.
#include "plumbing/settings_read.h"
