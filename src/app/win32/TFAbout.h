// The About box FAbout: version text, call sign, name and a picture. One
// window for the whole run, hidden except while shown modally.
#pragma once

#include <string>

#include "Window.h"
#include "WinHandles.h"

namespace pcat::win {

class TFAbout : public ModalWindow {
 public:
  ~TFAbout() override { Destroy(); }

  // Creates the box, hidden, owned by the main window.
  void Create(HINSTANCE instance, HWND owner);
  // Puts the version text into LVer and shows the box until it is closed.
  void ShowWithVersion(const std::wstring& versionText);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawPicture(const DRAWITEMSTRUCT& item) const;

  FontHandle font_;
  BitmapHandle picture_;
};

}  // namespace pcat::win
