// quorvane music
#include "tools/cli.h"

namespace cli {

int MusicCommand(Options&) { throw Failure{"music is not available in this build"}; }

}  // namespace cli
