// What the portable platform lets its callers set and read: the directory that
// stands for the Windows directory, the progress counters, the view surface,
// the recorded MIDI calls and the message-box log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace portable {

// The Windows directory; a profile file name without a directory lives here.
void SetWindowsDirectory(const std::string& directory);
const std::string& GetWindowsDirectoryPath();

struct ProgressLog {
  int resets = 0;
  int rangeMax = -1;  // last range maximum, as a 16-bit control keeps it; -1: never set
  int rangeSets = 0;
  int steps = 0;  // since the last reset
  int totalSteps = 0;
};
extern ProgressLog progress;
// Called after each step where set: a face that shows the progress as a
// render goes (the page's render worker) reads it here.
extern void (*progressObserver)(const ProgressLog& progress);

struct Surface {
  int width = 0;
  int height = 0;
  int uploads = 0;
  std::vector<std::uint32_t> pixels;  // row 0 lowest, as uploaded
};
extern Surface surface;          // the view
extern Surface smallMapSurface;  // the dialog's small map
// Whether uploads copy the pixels into the surfaces: only tests read them, so
// they turn it on; anything else would hold a copy of every picture for nothing.
extern bool recordUploads;

enum class MidiCall { open, shortMessage, reset, close, errorText };
struct MidiEvent {
  MidiCall call;
  std::uint32_t value;  // the packed message, or the error code asked about
};
struct MidiDevice {
  unsigned openResult = 0;            // result of the next opens
  std::vector<unsigned> sendResults;  // results of the next sends, in order; then 0
  unsigned errorTextResult = 0;       // 0, 9 or another failure of the text lookup
  std::vector<MidiEvent> events;
  bool isOpen = false;
};
extern MidiDevice midi;

struct MessageBoxEntry {
  std::string text;
  std::string caption;
  platform::BoxIcon icon;
};
extern std::vector<MessageBoxEntry> messageBoxes;

// Back to a fresh process: counters, surface, MIDI device and box log cleared.
void ResetRecorders();

}  // namespace portable
