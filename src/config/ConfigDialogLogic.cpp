#include "config/ConfigDialogLogic.h"

#include "config/ConfigTable.h"
#include "link/SerialLink.h"

namespace pcat {
ConfigDialogTexts ConfigDialogTextsOf(const AppState& app) {
  return ConfigDialogTexts{app.CBTrans, app.CBComCAT, app.CBComPTT, app.ListBoxCom};
}

void BOKClick(AppState& app) {
  // 1. The CAT port that discovery left open is closed too.
  CloseAllPorts(app);
  // 2. The PTT role, for the entry whose name is exactly the PTT text,
  // whether or not its port opened.
  for (int entry = kFirstPortEntry; entry <= kPortCount; ++entry) {
    Text& portEntry = app.ConfigTable[entry];
    if (MidText(portEntry, kPortNamePosition, kPortNameLength) == app.CBComPTT) {
      portEntry = LeftText(portEntry, kKeptBeforePttRole) + Text(kPttRole);
    }
  }
  // 3. The PTT text goes to the open unchanged; without a final digit the
  // conversion fails here.
  if (app.CBComPTT != kNoPttPort) OpenPttPort(app);
  // 4.
  OpenCatPort(app);
  // 5. The modal showing in Config1Click ends, and polling resumes there.
  app.ui.CloseConfigDialog();
}

void BExitClick(AppState& app) { app.ui.RequestQuit(); }

}  // namespace pcat
