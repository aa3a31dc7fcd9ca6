// The process entry of quorvane.scr.
#include <windows.h>

#include "windows/host/command_line.h"
#include "windows/host/screen_saver.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The whole line, program path included, as the system passed it.
  return RunScreenSaver(instance, ParseCommandLine(GetCommandLineA()));
}
