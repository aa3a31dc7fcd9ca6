// The one writer lies below every layer: nothing above it is in its reach.
#include "base/types.h"
