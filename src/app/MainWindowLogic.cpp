#include "app/MainWindowLogic.h"

#include <exception>

#include "app/PollCycle.h"
#include "app/StartUp.h"
#include "app/Tuning.h"
#include "config/ConfigTable.h"
#include "core/ProgramFiles.h"
#include "link/SerialLink.h"

namespace pcat {

void RunEventHandler(AppState& app, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    // Polling stays off until CAT is switched OFF and ON: the start-up, a
    // cycle or the dialog was left halfway.
    app.pollingOn = false;
    app.ui.ShowStandardError(error.what());
  }
}

void OnMainWindowShown(AppState& app) { StartUp(app); }

void OnMainWindowClosing(AppState& app) {
  app.pollingOn = false;
  CloseAllPorts(app.link);
  DeleteFileIfExists(ExportFilePath(app.programDir));
}

void OnPollTimer(AppState& app) {
  if (!app.pollingOn) return;
  // Ticks delivered by a modal loop inside the cycle (the stop's box) must
  // not start another one. After the stop on a dead link polling stays off:
  // the program is ending.
  PollingPause pause(app.pollingOn);
  if (PollCycle(app)) pause.ResumeAtEnd();
}

void OnExitCommand(AppState& app) { app.ui.CloseMainWindow(); }

// Only while polling runs with CAT ON and a frequency is known: not during
// the search, the configuration dialog or an error box, and not after the
// program's stop.
void OnWheelOverFrequency(AppState& app, std::int64_t placeValueHz, int notches) {
  const bool radioFollowed = app.catOn && app.pollingOn && app.reading.frequencyHz.has_value();
  WheelOverFrequency(app.tuning, radioFollowed, placeValueHz, notches);
}

void OnCatOn(AppState& app) {
  app.catOn = true;
  app.pollingOn = true;
  app.ui.EnableExportGroup(true);
}

void OnCatOff(AppState& app) {
  app.pollingOn = false;
  app.catOn = false;
  app.tuning.pendingHz = 0;  // a change not yet sent is not sent at the next CAT ON
  app.ui.EnableExportGroup(false);
}

void OnExportOff(AppState& app) { DeleteFileIfExists(ExportFilePath(app.programDir)); }

void OnAboutCommand(AppState& app) { app.ui.ShowAboutBox(app.configEntries[kVersionEntry]); }

void OnConfigCommand(AppState& app) {
  // No cycle while the search and the dialog run; a change at the display
  // not yet sent belongs to the radio before them.
  PollingPause pause(app.pollingOn);
  app.tuning.pendingHz = 0;
  const Text rememberedPtt = app.selection.pttPortName;
  // On failure the program is ending and the dialog stays shut.
  if (!RunSearch(app)) return;
  // The search reset the PTT text; the user's choice comes back.
  if (rememberedPtt != kNoPttPort) app.selection.pttPortName = rememberedPtt;
  // OK, the close box or Exit ends the showing; the PTT selector's text
  // stays the selection's.
  app.selection.pttPortName = app.ui.ShowConfigDialog(ConfigDialogTextsOf(app.selection));
  // Polling resumes whatever CAT shows; catOn decides whether it sends.
  pause.ResumeAtEnd();
}

void OnConfigOk(AppState& app, const Text& pttPortText) {
  app.selection.pttPortName = pttPortText;
  CloseAllPorts(app.link);  // the CAT port that the search left open too
  NotePttRole(app.configEntries, pttPortText);
  // The PTT text goes to the open unchanged; without a final digit the
  // conversion fails here, leaving the CAT port closed and the dialog open.
  if (pttPortText != kNoPttPort) OpenPttPort(app.link, app.ui, pttPortText);
  OpenCatPort(app.link, app.ui, app.selection.catPortName);
  // The modal showing in OnConfigCommand ends, and polling resumes there.
  app.ui.CloseConfigDialog();
}

void OnConfigExit(AppState& app) { app.ui.RequestQuit(); }

}  // namespace pcat
