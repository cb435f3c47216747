// The About box: version text, call sign, name and a picture. One
// window for the whole run, hidden except while shown modally.
#pragma once

#include <string>

#include "Controls.h"
#include "WinHandles.h"
#include "Window.h"

namespace pcat::win {

class AboutBox : public ModalWindow {
 public:
  ~AboutBox() override { Destroy(); }

  // Creates the box, hidden, owned by the main window.
  void Create(HINSTANCE instance, HWND owner);
  // Puts the version text into its label and shows the box until it is closed.
  void ShowWithVersion(const std::wstring& versionText);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void LayOut() override;
  // The design's outer size, kept as the client area it leaves at 96 DPI, scaled.
  void FitToDesign();
  void DrawPicture(const DRAWITEMSTRUCT& item) const;

  WindowFonts fonts_;
  BitmapHandle picture_;
};

}  // namespace pcat::win
