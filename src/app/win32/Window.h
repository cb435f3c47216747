// Base of the program's windows. One window procedure serves them all: it
// finds the C++ object of a window, stored at WM_NCCREATE, and hands the
// message to it.
#pragma once

#include <windows.h>

#include "Dpi.h"

namespace pcat::win {

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND hwnd() const { return hwnd_; }  // null once the window is destroyed
  HWND Control(int id) const { return GetDlgItem(hwnd_, id); }
  // The DPI the window is laid out for: that of its monitor.
  UINT dpi() const { return dpi_; }

 protected:
  // Registers a class served by WindowProc, once per class name.
  static void RegisterClassOnce(HINSTANCE instance, const wchar_t* className, int backgroundColour);
  // Creates the window at the given outer position and size; throws when
  // the system refuses. The window's DPI is known from here on.
  void CreateTheWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                       const RECT& outer, HWND owner, HMENU menu);
  // Pixels of the 96-DPI design at the window's DPI.
  int Scaled(int designPixels) const;
  // Sizes the window, its top left corner staying, so that its client area
  // is `width` x `height` pixels, a menu bar that wraps included.
  void SetClientSize(int width, int height);
  // The client area of a window of this style whose outer size at 96 DPI is
  // `outerWidth` x `outerHeight`, as some designs give it, scaled to the
  // window's DPI.
  SIZE ScaledClientOfDesignOuter(int outerWidth, int outerHeight) const;
  // Lays the window out again for a new DPI (fonts, controls, its size);
  // WM_DPICHANGED comes here once the window has taken the suggested rectangle.
  virtual void LayOut() {}
  // Derived destructors call this first, while their message handling still exists.
  void Destroy();

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  HWND hwnd_ = nullptr;
  UINT dpi_ = kDesignDpi;
};

// A window that is shown modally over its owner: the owner takes no input,
// and a local message loop keeps dispatching (timer ticks included) until
// the window is closed. Closing hides it; the same window serves every
// showing.
class ModalWindow : public Window {
 public:
  void ShowModal();

 protected:
  // Ends the modal showing; the close box comes here.
  void EndModal();
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Places the window over the middle of its owner.
  void CentreOverOwner();

 private:
  bool inModalLoop_ = false;
  bool endRequested_ = false;
};

}  // namespace pcat::win
