// Test double of the window-toolkit seam: records what the core showed and
// can run code (timer ticks, say) while a modal box is "open".
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Ui.h"

namespace pcat::test {

class RecordingUi : public Ui {
 public:
  Text caption = "CAT";
  Text frequencyLabel = "000.000,000";
  Text modeLabel = "Mode";
  bool exportOnSelected = true;
  bool exportGroupEnabled = true;
  bool waitCursor = false;
  std::vector<Text> captions;                    // every caption set, in order
  std::vector<Text> searchProgress;              // every progress text of the search, in order
  std::vector<Text> errorBoxes;                  // the system's own error boxes
  std::vector<Text> standardErrors;              // the toolkit's error reports
  std::vector<Text> aboutBoxes;                  // the version text of each opening
  std::vector<ConfigDialogTexts> configDialogs;  // what each showing of the dialog showed
  Text pttSelectorText;                          // the PTT selector's text while the dialog is up
  int configDialogCloses = 0;                    // closings by the core (OK)
  int waitCursorShown = 0;
  int keepDrawnCalls = 0;
  int quitRequests = 0;
  int closeRequests = 0;
  // Runs while a modal box or dialog is open, as its modal loop would.
  std::function<void()> whileModal;
  // Runs at each KeepDrawn, where the frontend would draw.
  std::function<void()> whileKeepingDrawn;
  // With a clock (the virtual bus's), the time of each KeepDrawn and of each
  // time the wait cursor was shown or taken away.
  std::function<std::int64_t()> clockMicros;
  std::vector<std::int64_t> drawnAtMicros;
  std::vector<std::int64_t> waitCursorAtMicros;

  void SetCaption(const Text& text) override {
    caption = text;
    captions.push_back(text);
  }
  void SetFrequencyLabel(const Text& text) override { frequencyLabel = text; }
  void SetModeLabel(const Text& text) override { modeLabel = text; }
  bool IsExportOnSelected() override { return exportOnSelected; }
  void EnableExportGroup(bool enabled) override { exportGroupEnabled = enabled; }
  void ShowErrorBox(const Text& message) override {
    errorBoxes.push_back(message);
    RunModal();
  }
  void ShowStandardError(const Text& message) override {
    standardErrors.push_back(message);
    RunModal();
  }
  void ShowAboutBox(const Text& versionText) override {
    aboutBoxes.push_back(versionText);
    RunModal();
  }
  // The PTT selector shows the selection's text; a test types into it
  // while the dialog is up.
  Text ShowConfigDialog(const ConfigDialogTexts& texts) override {
    configDialogs.push_back(texts);
    pttSelectorText = texts.pttPortName;
    RunModal();
    return pttSelectorText;
  }
  void CloseConfigDialog() override { ++configDialogCloses; }
  void SetWaitCursor(bool waiting) override {
    if (waiting && !waitCursor) ++waitCursorShown;
    if (clockMicros && waiting != waitCursor) waitCursorAtMicros.push_back(clockMicros());
    waitCursor = waiting;
  }
  void KeepDrawn() override {
    ++keepDrawnCalls;
    if (clockMicros) drawnAtMicros.push_back(clockMicros());
    if (whileKeepingDrawn) whileKeepingDrawn();
  }
  void ShowSearchProgress(const Text& text) override { searchProgress.push_back(text); }
  std::int64_t MillisecondsNow() override { return clockMicros ? clockMicros() / 1000 : 0; }
  void CloseMainWindow() override { ++closeRequests; }
  void RequestQuit() override { ++quitRequests; }

  // The longest time the window went undrawn while the wait cursor was up:
  // from showing it to the first KeepDrawn, between two of them, and from the
  // last to taking it away. Needs the clock, and the cursor shown and taken
  // away once.
  std::int64_t LongestUndrawnWhileWaitingMicros() const {
    if (waitCursorAtMicros.size() != 2) return -1;
    const std::int64_t shown = waitCursorAtMicros[0], hidden = waitCursorAtMicros[1];
    std::int64_t longest = 0, last = shown;
    for (const std::int64_t drawn : drawnAtMicros) {
      if (drawn < shown || drawn > hidden) continue;
      longest = std::max(longest, drawn - last);
      last = drawn;
    }
    return std::max(longest, hidden - last);
  }

 private:
  void RunModal() {
    if (whileModal) whileModal();
  }
};

}  // namespace pcat::test
