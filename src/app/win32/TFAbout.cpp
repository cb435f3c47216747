/*
 * Builds a small captioned window from a table of labels and one owner-drawn picture area, then
 * shows it modally with the version text filled in. Create loads the font and bitmap and makes the
 * controls; until it has run, ShowWithVersion returns without showing anything. When the picture
 * area needs painting, its WM_DRAWITEM reaches HandleMessage, which passes it to DrawPicture.
 */
#include "TFAbout.h"

#include "Controls.h"
#include "resource.h"

namespace pcat::win {
namespace {

constexpr wchar_t kClassName[] = L"TFAbout";
constexpr int kOuterWidth = 230;
constexpr int kOuterHeight = 104;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
constexpr int kPictureWidth = 77;
constexpr int kPictureHeight = 50;

constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;

constexpr ControlLayout kControls[] = {
    {IDC_LVER, L"STATIC", L"", kLabel, 16, 16, 49, 13, FontRole::Window},
    {IDC_LCALL, L"STATIC", L"N0CALL", kLabel, 16, 32, 33, 13, FontRole::Window},
    {IDC_LNAME, L"STATIC", L"PCat developers", kLabel, 16, 48, 91, 13, FontRole::Window},
    // Drawn here: the picture at its natural size in the top left corner.
    {IDC_IMAGE1, L"STATIC", L"", SS_OWNERDRAW, 128, 8, 81, 57, FontRole::Window},
};

}  // namespace

void TFAbout::Create(HINSTANCE instance, HWND owner) {
  RegisterClassOnce(instance, kClassName, COLOR_BTNFACE);
  font_ = CreatePixelFont(L"MS Sans Serif", 11, DEFAULT_CHARSET, DEFAULT_PITCH | FF_SWISS);
  // Width and height 0 without LR_DEFAULTSIZE keep the bitmap's own size; a failed load leaves
  // picture_ empty, which DrawPicture allows for.
  picture_.reset(static_cast<HBITMAP>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDB_TRANSCEIVER), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
  CreateTheWindow(instance, kClassName, L"About", kStyle, kExStyle, RECT{0, 0, kOuterWidth, kOuterHeight}, owner,
                  nullptr);
  for (const ControlLayout& layout : kControls) {
    const HWND control = CreateControl(instance, hwnd(), layout, font_.get());
    // Fixed texts size their labels as the version text does.
    if (layout.id != IDC_IMAGE1) SetLabelTextAutoWidth(control, layout.caption);
  }
}

void TFAbout::ShowWithVersion(const std::wstring& versionText) {
  if (!hwnd()) return;
  SetLabelTextAutoWidth(Control(IDC_LVER), versionText.c_str());
  ShowModal();
}

LRESULT TFAbout::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // For WM_DRAWITEM, wParam is the control's ID and lParam points to the drawing data.
  if (message == WM_DRAWITEM && wParam == IDC_IMAGE1) {
    DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return TRUE;
  }
  return ModalWindow::HandleMessage(message, wParam, lParam);
}

void TFAbout::DrawPicture(const DRAWITEMSTRUCT& item) const {
  // The 77 by 50 copy leaves 4 columns and 7 rows of the 81 by 57 layout area uncovered, so the
  // background goes first.
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  if (!picture_) return;
  const MemoryDc source(item.hDC, picture_.get());
  BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, kPictureWidth, kPictureHeight, source.get(), 0, 0, SRCCOPY);
}

}  // namespace pcat::win
