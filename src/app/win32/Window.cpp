#include "Window.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "Dpi.h"
#include "resource.h"

namespace pcat::win {

Window::~Window() { Destroy(); }

void Window::RegisterClassOnce(HINSTANCE instance, const wchar_t* className, int backgroundColour) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  if (GetClassInfoExW(instance, className, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Window::WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(backgroundColour);
  wc.lpszClassName = className;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PCAT));
  if (!RegisterClassExW(&wc)) throw std::runtime_error("RegisterClassExW failed");
}

void Window::CreateTheWindow(HINSTANCE instance, const wchar_t* className, const wchar_t* title, DWORD style,
                             DWORD exStyle, const RECT& outer, HWND owner, HMENU menu) {
  CreateWindowExW(exStyle, className, title, style, outer.left, outer.top, outer.right - outer.left,
                  outer.bottom - outer.top, owner, menu, instance, this);
  if (!hwnd_) throw std::runtime_error("CreateWindowExW failed");
  dpi_ = DpiOfWindow(hwnd_);
}

int Window::Scaled(int designPixels) const { return ScaledToDpi(designPixels, dpi_); }

namespace {

SIZE SizeOf(const RECT& rect) { return SIZE{rect.right - rect.left, rect.bottom - rect.top}; }

// The window's frame around a client area of 0 x 0 at `dpi`.
RECT FrameAt(HWND window, UINT dpi) {
  RECT frame{};
  AdjustWindowRectForDpi(frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), GetMenu(window) != nullptr,
                         static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  return frame;
}

}  // namespace

void Window::SetClientSize(int width, int height) {
  const SIZE frame = SizeOf(FrameAt(hwnd_, dpi_));
  const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(hwnd_, nullptr, 0, 0, width + frame.cx, height + frame.cy, flags);
  // A menu bar that wraps takes more height than the frame allowed for.
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  if (client.right == width && client.bottom == height) return;
  const SIZE now = SizeOf(outer);
  SetWindowPos(hwnd_, nullptr, 0, 0, now.cx + width - client.right, now.cy + height - client.bottom, flags);
}

SIZE Window::ScaledClientOfDesignOuter(int outerWidth, int outerHeight) const {
  const SIZE frame = SizeOf(FrameAt(hwnd_, kDesignDpi));
  return SIZE{Scaled(outerWidth - frame.cx), Scaled(outerHeight - frame.cy)};
}

void Window::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Window::Destroy() {
  if (hwnd_) DestroyWindow(hwnd_);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DPICHANGED) {
    // The vertical and horizontal DPI are the same on Windows.
    OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
    return 0;
  }
  return DefaultHandling(message, wParam, lParam);
}

LRESULT Window::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

namespace {

BOOL CALLBACK PopIfToolTipOf(HWND window, LPARAM owner) {
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner) && lstrcmpiW(className, TOOLTIPS_CLASSW) == 0) {
    SendMessageW(window, TTM_POP, 0, 0);
  }
  return TRUE;
}

// Takes down the tool tips of a window that are on show. A tip still up over
// the owner when a modal window opens would stay above that window; under
// Wine, the owner then comes up above the modal window with it.
void PopToolTipsOf(HWND owner) {
  EnumThreadWindows(GetCurrentThreadId(), PopIfToolTipOf, reinterpret_cast<LPARAM>(owner));
}

}  // namespace

void ModalWindow::ShowModal() {
  if (inModalLoop_ || !hwnd()) return;
  const HWND owner = GetWindow(hwnd(), GW_OWNER);
  // A box opened over an already disabled owner (another modal box) must not enable it on the way out.
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  inModalLoop_ = true;
  endRequested_ = false;
  if (owner) PopToolTipsOf(owner);
  CentreOverOwner();
  ShowWindow(hwnd(), SW_SHOW);
  SetActiveWindow(hwnd());
  MSG msg;
  while (!endRequested_ && hwnd()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: leave the request to the main loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    // Enter and Tab work as in a dialog box.
    if (IsDialogMessageW(hwnd(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  inModalLoop_ = false;
  // The owner first, so it takes the activation back when this one hides.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (hwnd()) ShowWindow(hwnd(), SW_HIDE);
}

void ModalWindow::EndModal() {
  if (!inModalLoop_) {
    ShowWindow(hwnd(), SW_HIDE);
    return;
  }
  endRequested_ = true;
  PostMessageW(hwnd(), WM_NULL, 0, 0);  // wakes the loop when the close came as a sent message
}

LRESULT ModalWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    EndModal();
    return 0;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

namespace {

// The work area (the screen less the task bar) of the monitor a window is on or nearest to.
RECT WorkAreaNear(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return monitor.rcWork;
  RECT primary{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &primary, 0);
  return primary;
}

// The start of a span of the given size placed at `wanted`, moved inside [low, high) as far as it fits.
int KeptInside(int wanted, int size, int low, int high) { return std::max(low, std::min(wanted, high - size)); }

}  // namespace

void ModalWindow::CentreOverOwner() {
  const HWND owner = GetWindow(hwnd(), GW_OWNER);
  const RECT work = WorkAreaNear(owner ? owner : hwnd());
  RECT over{};
  if (!owner || !GetWindowRect(owner, &over)) over = work;
  RECT self{};
  GetWindowRect(hwnd(), &self);
  const int width = self.right - self.left;
  const int height = self.bottom - self.top;
  // An owner near a screen edge, on any monitor, still leaves the whole box on that monitor.
  const int left = KeptInside(over.left + ((over.right - over.left) - width) / 2, width, work.left, work.right);
  const int top = KeptInside(over.top + ((over.bottom - over.top) - height) / 2, height, work.top, work.bottom);
  SetWindowPos(hwnd(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace pcat::win
