// A recording stand-in for the system's MIDI output, for the tests: named
// winmm.dll and put beside a program that wine runs with "winmm=n", it takes
// every MIDI call the program makes and appends it as a line to the file that
// QUORVANE_MIDI_LOG names:
//   open DEVICE / short SS D1 D2 / reset / close / errortext CODE
// A call on a handle that open did not give is logged with " bad-handle".
#define _WINMM_
#include <windows.h>

#include <mmsystem.h>

#include <cstdarg>
#include <cstdio>

namespace {

int device;  // its address is the one handle this device hands out
HMIDIOUT const kHandle = reinterpret_cast<HMIDIOUT>(&device);
LONG openHandles = 0;

void Log(const char* format, ...) {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("QUORVANE_MIDI_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  // Opened for each line, so that nothing is lost when the program is ended.
  std::FILE* file = std::fopen(path, "a");
  if (!file) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file, format, arguments);
  va_end(arguments);
  std::fputc('\n', file);
  std::fclose(file);
}

const char* Check(HMIDIOUT handle) { return handle == kHandle ? "" : " bad-handle"; }

}  // namespace

extern "C" {

MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT deviceId, DWORD_PTR, DWORD_PTR, DWORD) {
  Log("open %d", static_cast<int>(deviceId));
  if (!handle) return MMSYSERR_INVALPARAM;
  *handle = kHandle;
  InterlockedIncrement(&openHandles);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message) {
  Log("short %02lx %02lx %02lx%s", message & 0xFF, message >> 8 & 0xFF, message >> 16 & 0xFF,
      Check(handle));
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutReset(HMIDIOUT handle) {
  Log("reset%s", Check(handle));
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutClose(HMIDIOUT handle) {
  Log("close%s", Check(handle));
  if (handle == kHandle) InterlockedDecrement(&openHandles);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutGetErrorTextA(MMRESULT code, LPSTR text, UINT size) {
  Log("errortext %u", code);
  if (text && size > 0) std::snprintf(text, size, "recorded error %u", code);
  return MMSYSERR_NOERROR;
}

// For the in-process tests: handles opened and not yet closed.
LONG WINAPI RecorderOpenHandles() { return openHandles; }

}  // extern "C"
