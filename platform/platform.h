// The few things the core asks of the system it runs on. Exactly one
// implementation is linked into each program: win32/ for the real module and
// the Windows console tool, portable/ for the native tool and the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

// Profile (INI) functions with the Windows rules: section and key names are
// case-insensitive, a missing file, section or key gives the default, and a
// bare file name lives in the Windows directory.
int ReadProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// Copies at most size - 1 characters and a terminator; returns the length copied.
std::size_t ReadProfileText(const char* section, const char* key, const char* defaultValue,
                            char* buffer, std::size_t size, const char* file);
bool WriteProfileText(const char* section, const char* key, const char* value, const char* file);
// The Windows directory, at most size - 1 characters; returns its length (0 on failure).
std::size_t WindowsDirectory(char* buffer, std::size_t size);

// Binary input open to other readers and writers; nullptr when it cannot be opened.
std::FILE* OpenBinaryForReading(const char* path);

// The render progress display; does nothing where there is none.
void ProgressReset();
void ProgressSetRange(int maximum);
void ProgressStep();

// How many processors this process may run on (its affinity mask, not the
// machine's total): the render threads' default. At least 1.
int UsableProcessors();

// The surfaces a finished pixel image can go to: the view that the render
// pass fills (the saver's window, the dialog's large preview) and the
// dialog's small map.
enum class UploadTarget : int { view = 0, smallMap = 1 };
inline constexpr int kUploadTargetCount = 2;

// Hands a finished pixel image (row 0 lowest) to a surface; does nothing when
// the surface does not exist.
void UploadPixels(UploadTarget target, const std::uint32_t* pixels, int width, int height);

// Where an image of width x height can be written straight into a surface
// that keeps its pixels in memory with the image's layout, instead of being
// uploaded; null when the surface keeps none or has another size (then
// upload). The caller writes the whole image there before it is shown.
std::uint32_t* UploadDestination(UploadTarget target, int width, int height);

// MIDI output on the system's default device. Results are the platform's codes, 0 = success.
unsigned MidiOpen();
unsigned MidiShortMessage(std::uint32_t packed);
void MidiReset();
void MidiClose();
// Fills buffer with the text for code; returns 0, 9 for an unknown code, or another failure code.
unsigned MidiErrorText(unsigned code, char* buffer, unsigned size);

// A modal message box without owner. icon is one of the values below.
enum class BoxIcon : unsigned { error = 0x10, warning = 0x30 };
void ShowMessageBox(const char* text, const char* caption, BoxIcon icon);

}  // namespace platform
