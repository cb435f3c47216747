// Base of the program's windows. One window procedure serves them all: it
// finds the C++ object of a window, stored at WM_NCCREATE, and hands the
// message to it.
#pragma once

#include <windows.h>

namespace pcat::win {

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND hwnd() const { return hwnd_; }  // null once the window is destroyed
  HWND Control(int id) const { return GetDlgItem(hwnd_, id); }

 protected:
  // Registers a class served by WindowProc, once per class name.
  static void RegisterClassOnce(HINSTANCE instance, const wchar_t* className, int backgroundColour);
  // Creates the window at the given outer position and size; throws when
  // the system refuses.
  void CreateTheWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, DWORD style,
                       DWORD exStyle, const RECT& outer, HWND owner, HMENU menu);
  // Derived destructors call this first, while their message handling still exists.
  void Destroy();

  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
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
