// The shared plumbing lies below every face: a face's header is out of its reach.
#include "tools/cli.h"
