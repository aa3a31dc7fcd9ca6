// Must not compile: the Linux saver is a face of its own and reaches nothing of the Windows faces.
#include "windows/host/command_line.h"
