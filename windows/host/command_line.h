// The screen saver command line: which role this process runs, and for which window.
// Portable, so that the rules are tested natively.
#pragma once

#include <cstdint>

enum class SaverMode {
  saver,           // "s": the full-screen saver
  preview,         // "p" or "l" HWND: the preview inside the given parent
  configure,       // "c", "c:HWND", "c HWND", or nothing at all: the settings dialog
  changePassword,  // "a": the password change of older systems; nothing to do
};

struct SaverCommand {
  SaverMode mode = SaverMode::configure;
  // The parent of the preview or the owner of the dialog, as the number given; 0 when none.
  std::uintptr_t window = 0;
};

// Reads the whole command line as the system passes it: the program path first
// (quoted or not), then the option letter after "/" or "-", in either case.
// An unknown option runs the dialog, like an empty command line.
SaverCommand ParseCommandLine(const char* commandLine);
