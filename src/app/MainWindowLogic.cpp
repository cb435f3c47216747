#include "app/MainWindowLogic.h"

#include <exception>

#include "app/StartUp.h"
#include "config/ConfigDialogLogic.h"
#include "config/Discovery.h"
#include "core/ProgramFiles.h"
#include "link/PollCycle.h"
#include "link/SerialLink.h"

namespace pcat {

void RunEventHandler(AppState& app, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    app.ui.ShowStandardError(error.what());
  }
}

void OnMainWindowShown(AppState& app) { StartUp(app); }

void OnMainWindowClosing(AppState& app) {
  app.pollingOn = false;
  CloseAllPorts(app);
  DeleteFileIfExists(ExportFilePath(app.programDir));
}

void OnPollTimer(AppState& app) {
  if (app.pollingOn) PollCycle(app);
}

void OnExitCommand(AppState& app) { app.ui.CloseMainWindow(); }

void OnCatOn(AppState& app) {
  app.catOn = true;
  app.pollingOn = true;
  app.ui.EnableFoxGroup(true);
}

void OnCatOff(AppState& app) {
  app.pollingOn = false;
  app.catOn = false;
  app.pendingTuneHz = 0;  // a change not yet sent is not sent at the next CAT ON
  app.ui.EnableFoxGroup(false);
}

void OnExportOff(AppState& app) { DeleteFileIfExists(ExportFilePath(app.programDir)); }

void OnAboutCommand(AppState& app) { app.ui.ShowAboutBox(app.configEntries[kVersionEntry]); }

void OnConfigCommand(AppState& app) {
  // No cycle while discovery and the dialog run; a change at the display
  // not yet sent belongs to the radio before them.
  app.pollingOn = false;
  app.pendingTuneHz = 0;
  const Text rememberedPtt = app.pttPortName;
  // On failure the program is ending and the dialog stays shut.
  if (!SearchForRadio(app)) return;
  // Discovery reset the PTT text; the user's choice comes back.
  if (rememberedPtt != kNoPttPort) app.pttPortName = rememberedPtt;
  // OK, the close box or Exit ends the showing.
  app.ui.ShowConfigDialog(ConfigDialogTextsOf(app));
  // Polling resumes whatever CAT shows; catOn decides whether it sends.
  app.pollingOn = true;
}

}  // namespace pcat
