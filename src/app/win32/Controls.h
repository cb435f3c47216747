// Creating child controls from a table, fonts in pixel heights, and labels
// that take the width of their text. Tables hold the 96-DPI design; controls
// and fonts are made and placed at the window's DPI.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <span>
#include <vector>

#include "WinHandles.h"

namespace pcat::win {

// Which of its window's fonts a control uses.
enum class FontRole { Window, Frequency, Mode, SelectorLabel, ListCaption };

// One child control: position and size in pixels at 96 DPI in the parent's client area.
struct ControlLayout {
  int id;
  const wchar_t* className;
  const wchar_t* caption;
  DWORD style;  // added to WS_CHILD | WS_VISIBLE
  int left, top, width, height;
  FontRole font;
};

// The control's place and size at `dpi`, in its parent's client area.
RECT ScaledRect(const ControlLayout& layout, UINT dpi);

HWND CreateControl(HINSTANCE instance, HWND parent, const ControlLayout& layout, UINT dpi, HFONT font);

// Moves and sizes a control to its layout at `dpi` and gives it `font`.
void PlaceControl(HWND control, const ControlLayout& layout, UINT dpi, HFONT font);

// A font whose character height (the em, without internal leading) is the
// given number of pixels, as the window designs state their fonts; a
// character width of 0 is the font's own.
FontHandle CreatePixelFont(const wchar_t* face, int characterHeight, BYTE charset, BYTE pitchAndFamily,
                           int characterWidth = 0);

// MS Sans Serif as a TrueType font, in Windows since 2000.
inline constexpr wchar_t kScalableSansSerif[] = L"Microsoft Sans Serif";

// A font of a window's design: its character height in pixels at 96 DPI.
// A bitmap face has only some sizes, those of the 96-DPI designs; at any
// other DPI its scalable twin draws the text at full resolution.
struct FontDesign {
  FontRole role;
  const wchar_t* face;
  const wchar_t* scalableFace;  // null: the face itself scales
  int characterHeight;
  BYTE charset;
  BYTE pitchAndFamily;
};

// The windows' own font: MS Sans Serif, 11 pixels high.
inline constexpr FontDesign kWindowFontDesign{FontRole::Window, L"MS Sans Serif",        kScalableSansSerif, 11,
                                              DEFAULT_CHARSET,  DEFAULT_PITCH | FF_SWISS};

// The fonts of one window, made for one DPI. A window makes a new set when
// its DPI changes and drops the old one once its controls use the new.
class WindowFonts {
 public:
  WindowFonts() = default;
  WindowFonts(std::span<const FontDesign> designs, UINT dpi);
  // The font of that role; the first design's font for a role not designed.
  HFONT For(FontRole role) const;

 private:
  std::span<const FontDesign> designs_;
  std::vector<FontHandle> fonts_;  // one per design, in the same order
};

// A hint shown while the mouse rests on any of the given controls. The tool
// tip window is owned by `owner`, which destroys it along with itself.
void AddToolTip(HINSTANCE instance, HWND owner, std::initializer_list<HWND> controls, const wchar_t* hint);

// Sets a label's text and makes the label as wide as the text, as labels
// that size themselves do; the height stays.
void SetLabelTextAutoWidth(HWND label, const wchar_t* text);

}  // namespace pcat::win
