// The configuration dialog. It exists, hidden, from the start of the
// run to its end; its selectors show the link selection, and the PTT
// selector's text goes back unchanged to OK and to the end of the showing.
#pragma once

#include "Controls.h"
#include "WinHandles.h"
#include "Window.h"
#include "app/AppState.h"

namespace pcat::win {

class ConfigDialog : public ModalWindow {
 public:
  explicit ConfigDialog(AppState& app) : app_(app) {}
  ~ConfigDialog() override { Destroy(); }

  // Creates the dialog, hidden, owned by the main window.
  void Create(HINSTANCE instance, HWND owner);
  // Shows the texts, then the dialog until OK, its close box or the end of
  // the program; gives the PTT selector's text then.
  Text ShowWithTexts(const ConfigDialogTexts& texts);
  // OK's end of the showing.
  void Close() { EndModal(); }

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CreateControls(HINSTANCE instance);
  void LayOut() override;
  void FitToText(HWND control, const ControlLayout& layout);
  void FitComboHeight(HWND combo, int height);
  void OnCommand(int id);
  void OnActivate(bool active);
  // The PTT selector's text as the user picked or typed it.
  Text PttSelectorText() const;

  AppState& app_;
  WindowFonts fonts_;
  HWND focus_ = nullptr;  // the control that had the focus when the dialog lost it
};

}  // namespace pcat::win
