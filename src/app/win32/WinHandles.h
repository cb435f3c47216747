// Owners of the Win32 handles the frontend holds: each frees its handle once,
// on every way out.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace pcat::win {

struct GdiObjectDeleter {
  void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};
struct MenuDeleter {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct KernelObjectDeleter {
  void operator()(HANDLE object) const { CloseHandle(object); }
};

using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
// A menu not (yet) attached to a window; a window frees its own menu bar.
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;
// A kernel object (mutex, process); null when there is none.
using KernelHandle = std::unique_ptr<void, KernelObjectDeleter>;

// A screen device context for measuring text, with a font selected in it.
class ScreenDc {
 public:
  explicit ScreenDc(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
    if (dc_ && font) oldFont_ = SelectObject(dc_, font);
  }
  ~ScreenDc() {
    if (!dc_) return;
    if (oldFont_) SelectObject(dc_, oldFont_);
    ReleaseDC(window_, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  HGDIOBJ oldFont_ = nullptr;
};

// A memory device context holding a bitmap, for copying it to the screen.
class MemoryDc {
 public:
  MemoryDc(HDC compatibleWith, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatibleWith)) {
    if (dc_) oldBitmap_ = SelectObject(dc_, bitmap);
  }
  ~MemoryDc() {
    if (!dc_) return;
    SelectObject(dc_, oldBitmap_);
    DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ oldBitmap_ = nullptr;
};

}  // namespace pcat::win
