// The window-toolkit seam: what the core asks of the frontend. Texts are
// Windows-1251 byte strings; the frontend decodes them for the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "text/TextHelpers.h"

namespace pcat {

// The link selection as the configuration dialog's selectors and list show it.
struct ConfigDialogTexts {
  Text modelName;
  Text catPortName;
  Text pttPortName;
  std::vector<Text> foundPorts;
};

class Ui {
 public:
  virtual ~Ui() = default;
  virtual void SetCaption(const Text& caption) = 0;
  virtual void SetFrequencyLabel(const Text& text) = 0;  // the frequency display
  virtual void SetModeLabel(const Text& text) = 0;       // the mode display
  virtual bool IsExportOnSelected() = 0;                 // the export switch stands at ON
  virtual void EnableExportGroup(bool enabled) = 0;      // the export switch's frame and its two buttons
  // The system's own modal error box: error icon, title "Error", one OK.
  virtual void ShowErrorBox(const Text& message) = 0;
  // The toolkit's standard error report for an error that left a handler.
  virtual void ShowStandardError(const Text& message) = 0;
  virtual void ShowAboutBox(const Text& versionText) = 0;  // modal
  // Modal until the core closes it, its close box is used or the program
  // is asked to end. Gives what the user picked or typed in the PTT
  // selector when it closed, unchanged; OK gets the same text as it runs.
  virtual Text ShowConfigDialog(const ConfigDialogTexts& texts) = 0;
  virtual void CloseConfigDialog() = 0;
  virtual void SetWaitCursor(bool waiting) = 0;
  // The search calls this between its tries, which hold the window's thread
  // for up to half a minute: the frontend draws what needs drawing and
  // answers what other programs send, so the system does not take the
  // window for hung. Input, menu commands and timer ticks stay queued.
  virtual void KeepDrawn() = 0;
  // While the search runs: what it is asking, in the main window's caption.
  // The search ends by setting the caption, which replaces it.
  virtual void ShowSearchProgress(const Text& text) = 0;
  // A steady clock in milliseconds, for how long the search took.
  virtual std::int64_t MillisecondsNow() = 0;
  // Asks the main window to close, as its close box does (OnMainWindowClosing runs).
  virtual void CloseMainWindow() = 0;
  // Posts the end request; the program ends back in the message loop.
  virtual void RequestQuit() = 0;
};

}  // namespace pcat
