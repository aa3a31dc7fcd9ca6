// The platform operations on a plain machine: INI files in a chosen directory,
// counters for the progress display, an in-memory view surface, and recorders
// for MIDI and message boxes.
#include <cstring>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "platform/platform.h"
#include "platform/portable/ini_file.h"
#include "platform/portable/portable.h"

namespace portable {

namespace {
// Bare profile names are looked for here; the initial value is the current directory.
std::string windowsDirectory = ".";
}

ProgressLog progress;
// Called from ProgressStep once the counters are raised; null means nobody is watching.
// ResetRecorders leaves it set.
void (*progressObserver)(const ProgressLog& progress) = nullptr;
Surface surface;
Surface smallMapSurface;
// While false, UploadPixels still records count and size but drops the pixels, and
// UploadDestination answers null.
bool recordUploads = false;
MidiDevice midi;
std::vector<MessageBoxEntry> messageBoxes;

void SetWindowsDirectory(const std::string& directory) { windowsDirectory = directory; }
const std::string& GetWindowsDirectoryPath() { return windowsDirectory; }

// Also wipes the results set in midi for later calls (openResult, sendResults, errorTextResult),
// so those must be set after a reset. The directory, the observer and recordUploads keep their
// values.
void ResetRecorders() {
  progress = {};
  surface = {};
  smallMapSurface = {};
  midi = {};
  messageBoxes.clear();
}

namespace {

// Windows paths use backslashes; this machine uses slashes.
std::string LocalPath(const char* path) {
  std::string local(path);
  for (char& c : local) {
    if (c == '\\') c = '/';
  }
  return local;
}

// A bare name goes into the chosen directory, while a name with a separator is used as it stands:
// a.ini becomes ./a.ini, but sub\a.ini becomes sub/a.ini. Converting comes first, or the search
// would miss backslashes.
std::string ProfilePath(const char* file) {
  const std::string local = LocalPath(file);
  if (local.find('/') != std::string::npos) return local;
  return windowsDirectory + "/" + local;
}

// Cuts the text to leave room for the terminator and returns the length without it: hello into 4
// bytes gives hel and 3. The test for 0 keeps size - 1 from wrapping round and leaves buffer
// untouched.
std::size_t CopyOut(const std::string& text, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

}  // namespace
}  // namespace portable

namespace platform {

int ReadProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
  std::string value;
  if (!ini::Lookup(portable::ProfilePath(file), section, key, value)) return defaultValue;
  return ini::ParseProfileInt(value, defaultValue);
}

std::size_t ReadProfileText(const char* section, const char* key, const char* defaultValue,
                            char* buffer, std::size_t size, const char* file) {
  std::string value;
  if (!ini::Lookup(portable::ProfilePath(file), section, key, value)) value = defaultValue;
  return portable::CopyOut(value, buffer, size);
}

bool WriteProfileText(const char* section, const char* key, const char* value, const char* file) {
  return ini::Write(portable::ProfilePath(file), section, key, value);
}

std::size_t WindowsDirectory(char* buffer, std::size_t size) {
  // As the system's query: a directory that does not fit copies nothing, for
  // a cut one would name another directory.
  if (portable::windowsDirectory.size() >= size) return portable::CopyOut("", buffer, size);
  return portable::CopyOut(portable::windowsDirectory, buffer, size);
}

std::FILE* OpenBinaryForReading(const char* path) {
  return std::fopen(portable::LocalPath(path).c_str(), "rb");
}

// Only the current run starts again; totalSteps goes on counting across resets.
void ProgressReset() {
  ++portable::progress.resets;
  portable::progress.steps = 0;
}

void ProgressSetRange(int maximum) {
  ++portable::progress.rangeSets;
  // Keeps the low 16 bits, as the Windows progress bar's range message does: 70000 is recorded as
  // 4464, and -1 as 65535.
  portable::progress.rangeMax = static_cast<int>(static_cast<unsigned>(maximum) & 0xFFFFu);
}

void ProgressStep() {
  ++portable::progress.steps;
  ++portable::progress.totalSteps;
  if (portable::progressObserver != nullptr) portable::progressObserver(portable::progress);
}

int UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can allow fewer processors than the machine has. If the query fails, the
  // count below serves instead.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}

void UploadPixels(UploadTarget target, const std::uint32_t* pixels, int width, int height) {
  portable::Surface& s =
      target == UploadTarget::smallMap ? portable::smallMapSurface : portable::surface;
  // Counted before the checks, so an empty or unrecorded upload still shows its size.
  ++s.uploads;
  s.width = width;
  s.height = height;
  if (width <= 0 || height <= 0 || !portable::recordUploads) {
    s.pixels.clear();
    return;
  }
  s.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
}

// A null answer changes nothing, so a caller that turns to UploadPixels instead is counted once.
// The pointer stays good until the next upload to this target or a reset changes the vector.
std::uint32_t* UploadDestination(UploadTarget target, int width, int height) {
  if (width <= 0 || height <= 0 || !portable::recordUploads) return nullptr;
  portable::Surface& s =
      target == UploadTarget::smallMap ? portable::smallMapSurface : portable::surface;
  // Written in place, it counts as an upload.
  ++s.uploads;
  s.width = width;
  s.height = height;
  s.pixels.resize(static_cast<std::size_t>(width) * height);
  return s.pixels.data();
}

unsigned MidiOpen() {
  portable::midi.events.push_back({portable::MidiCall::open, 0});
  portable::midi.isOpen = portable::midi.openResult == 0;
  return portable::midi.openResult;
}

unsigned MidiShortMessage(std::uint32_t packed) {
  portable::MidiDevice& m = portable::midi;
  m.events.push_back({portable::MidiCall::shortMessage, packed});
  // Results set beforehand are used up in order, one for each message: {0, 5} gives 0, then 5, and
  // from then on 0 until more are set.
  if (m.sendResults.empty()) return 0;
  const unsigned result = m.sendResults.front();
  m.sendResults.erase(m.sendResults.begin());
  return result;
}

void MidiReset() { portable::midi.events.push_back({portable::MidiCall::reset, 0}); }

void MidiClose() {
  portable::midi.events.push_back({portable::MidiCall::close, 0});
  portable::midi.isOpen = false;
}

unsigned MidiErrorText(unsigned code, char* buffer, unsigned size) {
  portable::midi.events.push_back({portable::MidiCall::errorText, code});
  // With a nonzero errorTextResult the buffer stays as the caller had it.
  if (portable::midi.errorTextResult == 0) {
    portable::CopyOut("MIDI error " + std::to_string(code), buffer, size);
  }
  return portable::midi.errorTextResult;
}

void ShowMessageBox(const char* text, const char* caption, BoxIcon icon) {
  portable::messageBoxes.push_back({text, caption, icon});
}

}  // namespace platform
