// Small owners of window-system objects, so that no path through a handler
// leaks a device context, a drawing object or a selection.
#pragma once

#include <windows.h>

namespace win32 {

// The window's device context for the owner's lifetime.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// BeginPaint and EndPaint.
class PaintDC {
 public:
  explicit PaintDC(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~PaintDC() { EndPaint(window_, &paint_); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_ = {};
  HDC dc_;
};

// A pen, brush, bitmap or region, deleted with its owner.
template <typename Handle>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Handle handle) : handle_(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  GdiObject(GdiObject&& other) noexcept : handle_(other.Release()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  Handle Release() {
    Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Reset() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
  }

 private:
  Handle handle_ = nullptr;
};
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Bitmap = GdiObject<HBITMAP>;
using Region = GdiObject<HRGN>;

// A memory device context compatible with another, deleted with its owner.
class MemoryDC {
 public:
  explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  ~MemoryDC() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// An object selected into a device context; the previous one goes back with the owner.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (previous_) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  // Selects another object in the place of the last; what was there before
  // the first one is still what goes back.
  void Select(HGDIOBJ object) {
    if (!dc_ || !object) return;
    HGDIOBJ previous = SelectObject(dc_, object);
    if (!previous_) previous_ = previous;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A bitmap compatible with a window's device context, selected into a memory
// device context of its own for the owner's lifetime: a picture that painting
// only copies. Destruction is the mirror of creation.
class MemoryBitmap {
 public:
  MemoryBitmap(HDC windowDC, int width, int height) {
    bitmap_ = GdiObject<HBITMAP>(CreateCompatibleBitmap(windowDC, width, height));
    if (!bitmap_) return;
    memoryDC_ = CreateCompatibleDC(windowDC);
    if (memoryDC_) first_ = SelectObject(memoryDC_, bitmap_.get());
  }
  ~MemoryBitmap() {
    if (memoryDC_ && first_) SelectObject(memoryDC_, first_);
    bitmap_.Reset();
    if (memoryDC_) DeleteDC(memoryDC_);
  }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  bool ok() const { return bitmap_ && memoryDC_ && first_; }
  HDC dc() const { return memoryDC_; }
  HBITMAP bitmap() const { return bitmap_.get(); }

 private:
  GdiObject<HBITMAP> bitmap_;
  HDC memoryDC_ = nullptr;
  HGDIOBJ first_ = nullptr;  // the memory DC's own bitmap, put back before the DC goes
};

}  // namespace win32
