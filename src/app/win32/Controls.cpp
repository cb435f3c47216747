#include "Controls.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

#include "Dpi.h"

namespace pcat::win {

RECT ScaledRect(const ControlLayout& layout, UINT dpi) {
  // Both edges scaled, so that controls that meet in the design still meet.
  const int left = ScaledToDpi(layout.left, dpi);
  const int top = ScaledToDpi(layout.top, dpi);
  return RECT{left, top, ScaledToDpi(layout.left + layout.width, dpi), ScaledToDpi(layout.top + layout.height, dpi)};
}

HWND CreateControl(HINSTANCE instance, HWND parent, const ControlLayout& layout, UINT dpi, HFONT font) {
  const RECT rect = ScaledRect(layout, dpi);
  const HWND control = CreateWindowExW(0, layout.className, layout.caption, WS_CHILD | WS_VISIBLE | layout.style,
                                       rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance, nullptr);
  if (!control) throw std::runtime_error("creating a control failed");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

void PlaceControl(HWND control, const ControlLayout& layout, UINT dpi, HFONT font) {
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const RECT rect = ScaledRect(layout, dpi);
  SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

FontHandle CreatePixelFont(const wchar_t* face, int characterHeight, BYTE charset, BYTE pitchAndFamily,
                           int characterWidth) {
  // A negative height asks for the character height rather than the cell height.
  FontHandle font(CreateFontW(-characterHeight, characterWidth, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily, face));
  if (!font) throw std::runtime_error("creating a font failed");
  return font;
}

namespace {

// The character width of a fixed-pitch font at `dpi`, 0 for a proportional
// font or at 96 DPI (the font's own). A fixed-pitch display is designed as so
// many character cells, and the font's own cells round up as it grows
// (Courier New 24 pixels high: 14 wide; 48 high: 29, not 28), so its text
// would outgrow the label scaled with it. Its cells stay the 96-DPI width
// scaled, rounded down.
int CellWidthAt(const FontDesign& design, UINT dpi) {
  constexpr BYTE kPitchBits = 0x03;  // the low bits of pitch-and-family
  if (dpi == kDesignDpi || (design.pitchAndFamily & kPitchBits) != FIXED_PITCH) return 0;
  const FontHandle designFont =
      CreatePixelFont(design.face, design.characterHeight, design.charset, design.pitchAndFamily);
  const ScreenDc screen(nullptr, designFont.get());
  TEXTMETRICW metrics{};
  if (!screen.get() || !GetTextMetricsW(screen.get(), &metrics)) return 0;
  return static_cast<int>(static_cast<UINT>(metrics.tmAveCharWidth) * dpi / kDesignDpi);
}

// The character height at `dpi`, rounded down: the boxes scaled with a font
// round to the nearest pixel, and a font rounded up as well would outgrow
// its box (Courier New 15 pixels high at 120 DPI: 19, a line of 22 in a
// label 21 high).
int FontHeightAt(const FontDesign& design, UINT dpi) {
  return static_cast<int>(static_cast<UINT>(design.characterHeight) * dpi / kDesignDpi);
}

}  // namespace

WindowFonts::WindowFonts(std::span<const FontDesign> designs, UINT dpi) : designs_(designs) {
  for (const FontDesign& design : designs) {
    const wchar_t* face = dpi != kDesignDpi && design.scalableFace ? design.scalableFace : design.face;
    fonts_.push_back(CreatePixelFont(face, FontHeightAt(design, dpi), design.charset, design.pitchAndFamily,
                                     CellWidthAt(design, dpi)));
  }
}

HFONT WindowFonts::For(FontRole role) const {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (designs_[i].role == role) return fonts_[i].get();
  }
  return fonts_.empty() ? nullptr : fonts_.front().get();
}

void AddToolTip(HINSTANCE instance, HWND owner, std::initializer_list<HWND> controls, const wchar_t* hint) {
  const HWND toolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
  if (!toolTip) return;  // the controls work without their hint
  for (const HWND control : controls) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(hint);  // copied by the tool tip
    SendMessageW(toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

namespace {

// A control's rectangle in its parent's client coordinates.
RECT RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

void SetLabelTextAutoWidth(HWND label, const wchar_t* text) {
  const RECT before = RectInParent(label);
  SetWindowTextW(label, text);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
  const ScreenDc dc(label, font);
  SIZE extent{};
  const std::wstring shown(text);
  GetTextExtentPoint32W(dc.get(), shown.c_str(), static_cast<int>(shown.size()), &extent);
  SetWindowPos(label, nullptr, 0, 0, extent.cx, before.bottom - before.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Only where the label was or is now: the rest of the window keeps its pixels.
  const RECT after = RectInParent(label);
  RECT both{};
  UnionRect(&both, &before, &after);
  InvalidateRect(GetParent(label), &both, TRUE);
}

}  // namespace pcat::win
