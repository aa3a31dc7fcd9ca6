// Must not compile: the page stands on the explorer's model, not on the Windows faces.
#include "windows/resources/resource_ids.h"
