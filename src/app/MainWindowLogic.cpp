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
  app.PollEnabled = 0;
  CloseAllPorts(app);
  DeleteFileIfExists(ExportFilePath(app.programDir));
}

void OnPollTimer(AppState& app) {
  if (app.PollEnabled == 1) PollCycle(app);
}

void OnExitCommand(AppState& app) { app.ui.CloseMainWindow(); }

void OnCatOn(AppState& app) {
  app.CatActive = 1;
  app.PollEnabled = 1;
  app.ui.EnableFoxGroup(true);
}

void OnCatOff(AppState& app) {
  app.PollEnabled = 0;
  app.CatActive = 0;
  app.PendingTuneHz = 0;  // a change not yet sent is not sent at the next CAT ON
  app.ui.EnableFoxGroup(false);
}

void OnExportOff(AppState& app) { DeleteFileIfExists(ExportFilePath(app.programDir)); }

void OnAboutCommand(AppState& app) { app.ui.ShowAboutBox(app.ConfigTable[kVersionEntry]); }

void OnConfigCommand(AppState& app) {
  // No cycle while discovery and the dialog run; a change at the display
  // not yet sent belongs to the radio before them.
  app.PollEnabled = 0;
  app.PendingTuneHz = 0;
  const Text rememberedPtt = app.CBComPTT;
  // On failure the program is ending and the dialog stays shut.
  if (!SearchForRadio(app)) return;
  // Discovery reset the PTT text; the user's choice comes back.
  if (rememberedPtt != kNoPttPort) app.CBComPTT = rememberedPtt;
  // OK, the close box or Exit ends the showing.
  app.ui.ShowConfigDialog(ConfigDialogTextsOf(app));
  // Polling resumes whatever CAT shows; CatActive decides whether it sends.
  app.PollEnabled = 1;
}

}  // namespace pcat
