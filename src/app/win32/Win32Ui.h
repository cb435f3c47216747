// The window-toolkit seam on Win32: the core's requests reach the three
// windows, message boxes and the message loop.
#pragma once

#include "AboutBox.h"
#include "ConfigDialog.h"
#include "MainWindow.h"
#include "core/Ui.h"

namespace pcat::win {

class Win32Ui : public Ui {
 public:
  // The windows exist only after the state that the core works on; they are
  // attached before the first event is dispatched.
  void Attach(MainWindow& mainWindow, ConfigDialog& config, AboutBox& about);

  void SetCaption(const Text& caption) override;
  void SetFrequencyLabel(const Text& text) override;
  void SetModeLabel(const Text& text) override;
  bool IsExportOnSelected() override;
  void EnableExportGroup(bool enabled) override;
  void ShowErrorBox(const Text& message) override;
  void ShowStandardError(const Text& message) override;
  void ShowAboutBox(const Text& versionText) override;
  Text ShowConfigDialog(const ConfigDialogTexts& texts) override;
  void CloseConfigDialog() override;
  void SetWaitCursor(bool waiting) override;
  void KeepDrawn() override;
  void ShowSearchProgress(const Text& text) override;
  std::int64_t MillisecondsNow() override;
  void CloseMainWindow() override;
  void RequestQuit() override;

 private:
  HWND MainWindowHandle() const;  // null before creation and after the close
  // The window a message box disables while it is up: the one the user last worked in.
  HWND BoxOwner() const;

  MainWindow* mainWindow_ = nullptr;
  ConfigDialog* config_ = nullptr;
  AboutBox* about_ = nullptr;
};

}  // namespace pcat::win
