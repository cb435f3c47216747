#include "app/StartUp.h"

#include "config/ConfigTable.h"
#include "config/Discovery.h"
#include "core/Caption.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"

namespace pcat {
namespace {

Text RoleOf(const Text& portEntry) { return RightText(portEntry, kRoleLength); }
Text PortNameOf(const Text& portEntry) { return MidText(portEntry, kPortNamePosition, kPortNameLength); }

}  // namespace

void StartUp(AppState& app) {
  // 1. No cycle while the start-up runs; its boxes' modal loops deliver ticks.
  app.PollEnabled = 0;
  // 2. No separate PTT port unless a port entry names one.
  app.CBComPTT = kNoPttPort;
  // 3. The table; without a file the reading runs discovery itself.
  if (!ReadCatFile(app)) return;
  // 4. Port roles; later entries overwrite earlier ones, every PTT port opens now.
  for (int entry = kFirstPortEntry; entry <= kPortCount; ++entry) {
    const Text& portEntry = app.ConfigTable[entry];
    if (RoleOf(portEntry) == kCatRole) app.CBComCAT = PortNameOf(portEntry);
    if (RoleOf(portEntry) == kPttRole) {
      app.CBComPTT = PortNameOf(portEntry);
      OpenPttPort(app);
    }
  }
  // 5. The selected model and its address, from the last entry marked 'y'.
  for (int entry = kFirstModelScanEntry; entry <= kLastModelScanEntry; ++entry) {
    const Text& modelEntry = app.ConfigTable[entry];
    if (LeftText(modelEntry, 1) != kMarkYes) continue;
    app.CBTrans = TrimText(MidText(modelEntry, kModelNamePosition, kModelNameLength));
    app.CivAddress = CharCode(RightText(modelEntry, 1));
  }
  // 6. Still no CAT port: discovery; on failure the program is ending.
  if (TrimText(app.CBComCAT) == kNoPort && !TestComP(app)) return;
  // 7.
  app.ui.SetCaption(MainCaption(app));
  // 8. Refused quietly when discovery already holds the port.
  OpenCatPort(app);
  // 9.
  app.ReadFreqEnabled = 1;
  app.ReadModeEnabled = 1;
  // 10. Creates the export file; the poll cycle only rewrites an existing one.
  WriteExportFile(app);
  // 11.-12. Polling last of all.
  app.CatActive = 1;
  app.PollEnabled = 1;
}

}  // namespace pcat
