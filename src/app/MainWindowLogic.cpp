#include "app/MainWindowLogic.h"

#include <exception>

#include "app/ProgramFiles.h"
#include "app/StartUp.h"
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

void FormShow(AppState& app) { StartUp(app); }

void FormClose(AppState& app) {
  app.PollEnabled = 0;
  CloseAllPorts(app);
  DeleteFileIfExists(ExportFilePath(app.programDir));
}

void Timer1Timer(AppState& app) {
  if (app.PollEnabled == 1) PollCycle(app);
}

void Exit2Click(AppState& app) { app.ui.CloseMainWindow(); }

void RBCatStartClick(AppState& app) {
  app.CatActive = 1;
  app.PollEnabled = 1;
  app.ui.EnableFoxGroup(true);
}

void RBCatStopClick(AppState& app) {
  app.PollEnabled = 0;
  app.CatActive = 0;
  app.ui.EnableFoxGroup(false);
}

void RBFoxStopClick(AppState& app) { DeleteFileIfExists(ExportFilePath(app.programDir)); }

void About1Click(AppState& app) { app.ui.ShowAboutBox(app.ConfigTable[0]); }

}  // namespace pcat
