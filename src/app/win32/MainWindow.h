// The main window: frequency and mode display, the CAT and export ("Fox")
// switches, the menu and the poll timer. Every event runs its core handler inside
// RunEventHandler.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "Controls.h"
#include "WinHandles.h"
#include "Window.h"
#include "app/AppState.h"

namespace pcat::win {

class MainWindow : public Window {
 public:
  // Also how a second copy finds the first one's window, and how the
  // end-to-end UI driver finds it: the name stays.
  static constexpr wchar_t kWindowClass[] = L"TFCat";

  static constexpr std::size_t kSwitchCount = 2;  // CAT and the export

  explicit MainWindow(AppState& app) : app_(app) {}
  ~MainWindow() override { Destroy(); }

  // Creates the window, hidden, with its controls and menu; the poll timer starts.
  void Create(HINSTANCE instance);
  // Shows the window; OnMainWindowShown runs once the message loop takes over.
  void ShowAtStart(int showCommand);

  // Sets the frequency or the mode display and paints it at once; a text that stays costs nothing.
  void SetLabelText(int controlId, const std::wstring& text);
  bool IsExportOnSelected() const;
  void EnableExportGroup(bool enabled);
  void SetWaitCursor(bool waiting);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CreateControls(HINSTANCE instance);
  void LayOut() override;
  void OnCommand(int id);
  void OnSwitchClicked();
  bool IsChecked(int controlId) const;
  LRESULT OnControlColour(HDC dc, HWND control);
  FontHandle LongFrequencyFont() const;
  int FrequencyCellWidth() const;
  void OnWheel(int delta, POINT screenPoint);
  HFONT FrequencyFontFor(const std::wstring& text) const;
  void Run(void (*handler)(AppState&));

  // A display label and the text it shows. The poll cycle sets both labels
  // at each tick of its 100 ms timer, about six times a second as the cycle's
  // read windows hold the ticks back: comparing with the text kept here asks
  // nothing of the window system, where Wine would answer each question by a
  // server request.
  struct DisplayLabel {
    HWND control = nullptr;
    std::wstring shown;
  };
  DisplayLabel* LabelFor(int controlId);

  AppState& app_;
  DisplayLabel frequencyLabel_;
  DisplayLabel modeLabel_;
  HWND exportOnButton_ = nullptr;
  WindowFonts fonts_;
  FontHandle longFrequencyFont_;  // the frequency display's font for texts of 1 GHz and more
  // The selection each switch (CAT, export) had when its handler last ran: a
  // click on the button already selected runs nothing.
  std::array<bool, kSwitchCount> switchOn_{true, true};
  bool waitCursor_ = false;
  int wheelDelta_ = 0;  // parts of a notch not yet handed on
};

}  // namespace pcat::win
