#include "AboutBox.h"

#include <algorithm>
#include <utility>

#include "WideText.h"
#include "resource.h"

namespace pcat::win {
namespace {

// The end-to-end UI driver finds the box by its class name.
constexpr wchar_t kClassName[] = L"TFAbout";
constexpr int kOuterWidth = 230;
constexpr int kOuterHeight = 104;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
constexpr int kPictureWidth = 77;
constexpr int kPictureHeight = 50;

constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;

constexpr ControlLayout kControls[] = {
    {IDC_VERSION, L"STATIC", L"", kLabel, 16, 16, 49, 13, FontRole::Window},
    {IDC_CALL_SIGN, L"STATIC", L"N0CALL", kLabel, 16, 32, 33, 13, FontRole::Window},
    {IDC_AUTHORS, L"STATIC", L"PCat developers", kLabel, 16, 48, 91, 13, FontRole::Window},
    // Drawn here: the picture at its natural size in the top left corner.
    {IDC_PICTURE, L"STATIC", L"", SS_OWNERDRAW, 128, 8, 81, 57, FontRole::Window},
};

constexpr FontDesign kFonts[] = {kWindowFontDesign};

bool SizesItself(const ControlLayout& layout) { return layout.id != IDC_PICTURE; }

}  // namespace

void AboutBox::Create(HINSTANCE instance, HWND owner) {
  RegisterClassOnce(instance, kClassName, COLOR_BTNFACE);
  picture_.reset(static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDB_TRANSCEIVER), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
  CreateTheWindow(instance, kClassName, L"About", kStyle, kExStyle, RECT{0, 0, kOuterWidth, kOuterHeight}, owner,
                  nullptr);
  FitToDesign();
  fonts_ = WindowFonts(kFonts, dpi());
  for (const ControlLayout& layout : kControls) {
    const HWND control = CreateControl(instance, hwnd(), layout, dpi(), fonts_.For(layout.font));
    // Fixed texts size their labels as the version text does.
    if (SizesItself(layout)) SetLabelTextAutoWidth(control, layout.caption);
  }
}

void AboutBox::FitToDesign() {
  const SIZE client = ScaledClientOfDesignOuter(kOuterWidth, kOuterHeight);
  SetClientSize(client.cx, client.cy);
}

void AboutBox::LayOut() {
  WindowFonts fonts(kFonts, dpi());
  for (const ControlLayout& layout : kControls) {
    const HWND control = Control(layout.id);
    PlaceControl(control, layout, dpi(), fonts.For(layout.font));
    if (SizesItself(layout)) SetLabelTextAutoWidth(control, WindowTextOf(control).c_str());
  }
  fonts_ = std::move(fonts);  // the old font goes once no control uses it
  FitToDesign();
}

void AboutBox::ShowWithVersion(const std::wstring& versionText) {
  if (!hwnd()) return;
  SetLabelTextAutoWidth(Control(IDC_VERSION), versionText.c_str());
  ShowModal();
}

LRESULT AboutBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM && wParam == IDC_PICTURE) {
    DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return TRUE;
  }
  return ModalWindow::HandleMessage(message, wParam, lParam);
}

void AboutBox::DrawPicture(const DRAWITEMSTRUCT& item) const {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  if (!picture_) return;
  const MemoryDc source(item.hDC, picture_.get());
  // By a whole factor only: each pixel of the picture becomes a square of
  // pixels, as sharp as at 96 DPI (at 144 DPI it stays at its natural size).
  const int factor = static_cast<int>(std::max(1U, dpi() / kDesignDpi));
  StretchBlt(item.hDC, item.rcItem.left, item.rcItem.top, kPictureWidth * factor, kPictureHeight * factor, source.get(),
             0, 0, kPictureWidth, kPictureHeight, SRCCOPY);
}

}  // namespace pcat::win
