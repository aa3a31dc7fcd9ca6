// Must not compile: base is the lowest layer.
#include "kernels/row_kernels.h"
