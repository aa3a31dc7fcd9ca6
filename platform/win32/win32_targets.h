// The Windows objects that the core's progress and upload operations reach.
// The faces set them when they create their views and clear them when they end.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace win32 {

extern HWND progressControl;  // the dialog's progress bar; null in the saver

// A memory bitmap in its device context and the bottom-up 32-bit header
// through which pixel images of its size are uploaded into it.
struct UploadSurface {
  HDC memoryDC = nullptr;
  HBITMAP bitmap = nullptr;
  BITMAPINFOHEADER header = {};
  // The pixels of a DIB section laid out exactly as that header says: an
  // upload is then one copy, without SetDIBits. Null for other bitmaps.
  void* bits = nullptr;
};

// Makes target upload into bitmap (selected into memoryDC), width x height.
// A 32-bit bottom-up DIB section of that size is written directly.
void SetUploadSurface(platform::UploadTarget target, HDC memoryDC, HBITMAP bitmap, int width,
                      int height);
// The target uploads nowhere again.
void ClearUploadSurface(platform::UploadTarget target);
const UploadSurface& UploadSurfaceOf(platform::UploadTarget target);

}  // namespace win32
