// The Windows tool is built without FluidSynth and FFmpeg: the commands that
// need them say so in one line.
#include "tools/cli.h"

namespace cli {

int MusicWavCommand(const MusicRequest&) {
  throw Failure{
      "music --wav is only in the native Linux tool (the Windows tool has no synthesizer)"};
}

int VideoCommand(Options&) {
  throw Failure{"video is only in the native Linux tool (the Windows tool has no video encoder)"};
}

}  // namespace cli
