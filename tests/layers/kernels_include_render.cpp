// Must not compile: the kernels layer cannot see the render layer above it.
#include "render/image_pipeline.h"
