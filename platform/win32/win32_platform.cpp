// The platform operations on Windows: profile functions, winmm, GDI, the
// common-controls progress bar and MessageBoxA.
#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>
#include <share.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/win32_targets.h"

namespace win32 {

HWND progressControl = nullptr;

namespace {
// Indexed by the target's enumerator value, so those values must run from 0 to below
// kUploadTargetCount.
UploadSurface uploadSurfaces[platform::kUploadTargetCount];
}

// The handles are borrowed: nothing here deletes them, so the target must be cleared before the
// bitmap or its context goes.
void SetUploadSurface(platform::UploadTarget target, HDC memoryDC, HBITMAP bitmap, int width,
                      int height) {
  UploadSurface& surface = uploadSurfaces[static_cast<int>(target)];
  surface.memoryDC = memoryDC;
  surface.bitmap = bitmap;
  surface.header = {};
  surface.header.biSize = sizeof(BITMAPINFOHEADER);
  surface.header.biWidth = width;
  surface.header.biHeight = height;  // positive: bottom-up, pixel row 0 is the lowest line
  surface.header.biPlanes = 1;
  surface.header.biBitCount = 32;
  surface.header.biCompression = BI_RGB;
  // Four bytes a pixel, without row padding: 640 x 480 gives 1228800. UploadPixels copies just
  // this many bytes into a section, so it must match the section's real size.
  surface.header.biSizeImage =
      width > 0 && height > 0 ? static_cast<DWORD>(4) * static_cast<DWORD>(width) * height : 0;
  surface.bits = nullptr;
  DIBSECTION section;
  // GetObjectA fills a whole DIBSECTION only for a DIB section and returns a smaller size for
  // other bitmaps, so that comparison must come before the section's fields are read. Any mismatch
  // leaves bits null and uploads on the slower path.
  if (bitmap && GetObjectA(bitmap, sizeof section, &section) == sizeof section &&
      section.dsBm.bmBits && section.dsBmih.biBitCount == 32 &&
      section.dsBmih.biCompression == BI_RGB && section.dsBmih.biWidth == width &&
      section.dsBmih.biHeight == height) {
    surface.bits = section.dsBm.bmBits;
  }
}

void ClearUploadSurface(platform::UploadTarget target) {
  uploadSurfaces[static_cast<int>(target)] = {};
}

const UploadSurface& UploadSurfaceOf(platform::UploadTarget target) {
  return uploadSurfaces[static_cast<int>(target)];
}

}  // namespace win32

namespace {
HMIDIOUT midiOut = nullptr;
}

namespace platform {

int ReadProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, file));
}

std::size_t ReadProfileText(const char* section, const char* key, const char* defaultValue,
                            char* buffer, std::size_t size, const char* file) {
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, static_cast<DWORD>(size),
                                  file);
}

bool WriteProfileText(const char* section, const char* key, const char* value, const char* file) {
  return WritePrivateProfileStringA(section, key, value, file) != FALSE;
}

std::size_t WindowsDirectory(char* buffer, std::size_t size) {
  // On success the length leaves out the terminator, while the size reported for a short buffer
  // includes it; a length equal to size therefore means it did not fit.
  const UINT length = GetWindowsDirectoryA(buffer, static_cast<UINT>(size));
  // A directory that does not fit reports the size it needs and copies nothing.
  if (length >= size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  return length;
}

std::FILE* OpenBinaryForReading(const char* path) { return _fsopen(path, "rb", _SH_DENYNO); }

void ProgressReset() {
  if (win32::progressControl) SendMessageA(win32::progressControl, PBM_SETPOS, 0, 0);
}

void ProgressSetRange(int maximum) {
  if (win32::progressControl) {
    // The message holds each limit in 16 bits, the minimum of 0 in the low half, so a maximum of
    // 65536 would become 0.
    SendMessageA(win32::progressControl, PBM_SETRANGE, 0, MAKELPARAM(0, maximum & 0xFFFF));
  }
}

void ProgressStep() {
  if (win32::progressControl) SendMessageA(win32::progressControl, PBM_STEPIT, 0, 0);
}

int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // Windows can report an empty mask for a process that spans processor groups; the answer is then
  // 1, as for a failed query.
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int count = 0;
  // Each turn clears the lowest set bit, so the loop runs once per allowed processor: binary 1011
  // goes to 1010, 1000 and 0, giving 3.
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

void UploadPixels(UploadTarget target, const std::uint32_t* pixels, int width, int height) {
  const win32::UploadSurface& surface = win32::UploadSurfaceOf(target);
  // Only an image of the size the surface was made for fits its header.
  if (!surface.memoryDC || !surface.bitmap || width <= 0 || height <= 0 ||
      surface.header.biWidth != width || surface.header.biHeight != height) {
    return;
  }
  if (surface.bits) {
    // Rows of 32-bit pixels need no padding: the image is the section's layout.
    GdiFlush();  // drawing still queued on the section must not see half a picture
    std::memcpy(surface.bits, pixels, surface.header.biSizeImage);
    return;
  }
  BITMAPINFO info = {};
  info.bmiHeader = surface.header;
  SetDIBits(surface.memoryDC, surface.bitmap, 0, static_cast<UINT>(height), pixels, &info,
            DIB_RGB_COLORS);
}

// Hands out the section's own memory, lowest row first, to be filled without a further copy. Null
// means there is no such memory or the size differs; a bitmap without bits can be filled only
// through UploadPixels.
std::uint32_t* UploadDestination(UploadTarget target, int width, int height) {
  const win32::UploadSurface& surface = win32::UploadSurfaceOf(target);
  if (!surface.memoryDC || !surface.bitmap || !surface.bits || width <= 0 || height <= 0 ||
      surface.header.biWidth != width || surface.header.biHeight != height) {
    return nullptr;
  }
  GdiFlush();  // drawing still queued on the section must not see half a picture
  return static_cast<std::uint32_t*>(surface.bits);
}

unsigned MidiOpen() { return midiOutOpen(&midiOut, MIDI_MAPPER, 0, 0, CALLBACK_NULL); }

unsigned MidiShortMessage(std::uint32_t packed) { return midiOutShortMsg(midiOut, packed); }

void MidiReset() { midiOutReset(midiOut); }

void MidiClose() {
  midiOutClose(midiOut);
  // Keeps later calls from using the handle of a closed device.
  midiOut = nullptr;
}

unsigned MidiErrorText(unsigned code, char* buffer, unsigned size) {
  return midiOutGetErrorTextA(code, buffer, size);
}

void ShowMessageBox(const char* text, const char* caption, BoxIcon icon) {
  // The icon is passed on unconverted, so BoxIcon's values must be the system's own MB_ flags. The
  // call returns once the box is dismissed.
  MessageBoxA(nullptr, text, caption, static_cast<UINT>(icon));
}

}  // namespace platform
