// A frontend with no windows for the Windows test programs: what the core
// shows goes to the console. Cyrillic error texts are printed as their
// Windows-1251 bytes.
#pragma once

#include <windows.h>

#include <cstdio>

#include "core/Ui.h"

namespace pcat {

class ConsoleUi : public Ui {
 public:
  Text caption;  // the last one set

  void SetCaption(const Text& text) override { caption = text; }
  void SetFrequencyLabel(const Text&) override {}
  void SetModeLabel(const Text&) override {}
  bool IsExportOnSelected() override { return false; }
  void EnableExportGroup(bool) override {}
  void ShowErrorBox(const Text& message) override { std::printf("error box: %s\n", message.c_str()); }
  void ShowStandardError(const Text& message) override { std::printf("standard error: %s\n", message.c_str()); }
  void ShowAboutBox(const Text&) override {}
  Text ShowConfigDialog(const ConfigDialogTexts& texts) override { return texts.pttPortName; }
  void CloseConfigDialog() override {}
  void SetWaitCursor(bool) override {}
  void KeepDrawn() override {}
  void ShowSearchProgress(const Text&) override {}
  std::int64_t MillisecondsNow() override { return static_cast<std::int64_t>(GetTickCount64()); }
  void CloseMainWindow() override {}
  void RequestQuit() override { std::printf("quit requested\n"); }
};

}  // namespace pcat
