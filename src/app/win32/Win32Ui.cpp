#include "Win32Ui.h"

#include "WideText.h"
#include "resource.h"

namespace pcat::win {

void Win32Ui::Attach(MainWindow& mainWindow, ConfigDialog& config, AboutBox& about) {
  mainWindow_ = &mainWindow;
  config_ = &config;
  about_ = &about;
}

HWND Win32Ui::MainWindowHandle() const { return mainWindow_ ? mainWindow_->hwnd() : nullptr; }

HWND Win32Ui::BoxOwner() const {
  const HWND main = MainWindowHandle();
  if (!main) return nullptr;
  // A box opened while the About box or the configuration dialog is up must
  // take the input from that window; the main window is already disabled.
  // A popup hidden since its last activation does not count.
  const HWND popup = GetLastActivePopup(main);
  return popup && IsWindowVisible(popup) && IsWindowEnabled(popup) ? popup : main;
}

void Win32Ui::SetCaption(const Text& caption) {
  if (const HWND main = MainWindowHandle()) SetWindowTextW(main, WideFromCp1251(caption).c_str());
}

// The caption, as SetCaption sets it: the search's last step sets the
// caption that stays.
void Win32Ui::ShowSearchProgress(const Text& text) { SetCaption(text); }

std::int64_t Win32Ui::MillisecondsNow() { return static_cast<std::int64_t>(GetTickCount64()); }

void Win32Ui::SetFrequencyLabel(const Text& text) {
  if (mainWindow_) mainWindow_->SetLabelText(IDC_FREQUENCY, WideFromCp1251(text));
}

void Win32Ui::SetModeLabel(const Text& text) {
  if (mainWindow_) mainWindow_->SetLabelText(IDC_MODE, WideFromCp1251(text));
}

bool Win32Ui::IsExportOnSelected() { return mainWindow_ && mainWindow_->IsExportOnSelected(); }

void Win32Ui::EnableExportGroup(bool enabled) {
  if (mainWindow_) mainWindow_->EnableExportGroup(enabled);
}

void Win32Ui::ShowErrorBox(const Text& message) {
  MessageBoxW(BoxOwner(), WideFromCp1251(message).c_str(), L"Error", MB_ICONERROR | MB_OK);
}

void Win32Ui::ShowStandardError(const Text& message) {
  MessageBoxW(BoxOwner(), WideFromCp1251(message).c_str(), L"PCat", MB_ICONERROR | MB_OK);
}

void Win32Ui::ShowAboutBox(const Text& versionText) {
  if (about_) about_->ShowWithVersion(WideFromCp1251(versionText));
}

Text Win32Ui::ShowConfigDialog(const ConfigDialogTexts& texts) {
  return config_ ? config_->ShowWithTexts(texts) : texts.pttPortName;
}

void Win32Ui::CloseConfigDialog() {
  if (config_) config_->Close();
}

void Win32Ui::SetWaitCursor(bool waiting) {
  if (mainWindow_) mainWindow_->SetWaitCursor(waiting);
}

void Win32Ui::KeepDrawn() {
  // Paint messages only: input, posted commands and WM_TIMER stay queued
  // until the search ends. PeekMessage itself answers what other threads
  // and programs send, and the system counts the call as the thread looking
  // at its queue. A window that never validates cannot hold the search here.
  constexpr int kMostPaintsPerCall = 64;
  MSG message{};
  for (int i = 0; i < kMostPaintsPerCall && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); ++i) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the message loop, after the search
      return;
    }
    DispatchMessageW(&message);
  }
}

void Win32Ui::CloseMainWindow() {
  if (const HWND main = MainWindowHandle()) SendMessageW(main, WM_CLOSE, 0, 0);
}

void Win32Ui::RequestQuit() { PostQuitMessage(0); }

}  // namespace pcat::win
