#include "config/ConfigDialogLogic.h"

#include "config/ConfigEntries.h"
#include "link/SerialLink.h"

namespace pcat {
ConfigDialogTexts ConfigDialogTextsOf(const AppState& app) {
  return ConfigDialogTexts{app.modelName, app.catPortName, app.pttPortName, app.foundPorts};
}

void OnConfigOk(AppState& app) {
  CloseAllPorts(app);  // the CAT port that discovery left open too
  // The PTT role, in memory only, for the entry whose name is exactly the PTT
  // text, whether or not its port opened.
  for (int entry = kFirstPortEntry; entry <= kPortCount; ++entry) {
    Text& portEntry = app.configEntries[entry];
    if (ParsePortEntry(portEntry).portName == app.pttPortName) portEntry = WithRole(portEntry, PortRole::kPtt);
  }
  // The PTT text goes to the open unchanged; without a final digit the
  // conversion fails here, leaving the CAT port closed and the dialog open.
  if (app.pttPortName != kNoPttPort) OpenPttPort(app);
  OpenCatPort(app);
  // The modal showing in OnConfigCommand ends, and polling resumes there.
  app.ui.CloseConfigDialog();
}

void OnConfigExit(AppState& app) { app.ui.RequestQuit(); }

}  // namespace pcat
