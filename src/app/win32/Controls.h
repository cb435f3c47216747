// Creating child controls from a table, fonts in pixel heights, and labels
// that take the width of their text.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "WinHandles.h"

namespace pcat::win {

// Which of its window's fonts a control uses.
enum class FontRole { Window, Frequency, Mode, SelectorLabel, ListCaption };

// One child control: position and size in pixels in the parent's client area.
struct ControlLayout {
  int id;
  const wchar_t* className;
  const wchar_t* caption;
  DWORD style;  // added to WS_CHILD | WS_VISIBLE
  int left, top, width, height;
  FontRole font;
};

HWND CreateControl(HINSTANCE instance, HWND parent, const ControlLayout& layout, HFONT font);

// A font whose character height (the em, without internal leading) is the
// given number of pixels, as the window designs state their fonts.
FontHandle CreatePixelFont(const wchar_t* face, int characterHeight, BYTE charset, BYTE pitchAndFamily);

// A hint shown while the mouse rests on any of the given controls. The tool
// tip window is owned by `owner`, which destroys it along with itself.
void AddToolTip(HINSTANCE instance, HWND owner, std::initializer_list<HWND> controls, const wchar_t* hint);

// Sets a label's text and makes the label as wide as the text, as labels
// that size themselves do; the height stays.
void SetLabelTextAutoWidth(HWND label, const wchar_t* text);

}  // namespace pcat::win
