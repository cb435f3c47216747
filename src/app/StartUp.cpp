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
  // No cycle while the start-up runs: the modal loops of its boxes deliver ticks.
  app.PollEnabled = 0;
  app.CBComPTT = kNoPttPort;  // no separate PTT port unless a port entry names one
  // Without a file the reading runs discovery itself; on failure the program
  // is ending and nothing more is done.
  if (!LoadConfigFile(app)) return;
  // Port roles: the last entry marked CAT names the CAT port; every PTT port
  // opens now, before the CAT port.
  for (int entry = kFirstPortEntry; entry <= kPortCount; ++entry) {
    const Text& portEntry = app.ConfigTable[entry];
    if (RoleOf(portEntry) == kCatRole) app.CBComCAT = PortNameOf(portEntry);
    if (RoleOf(portEntry) == kPttRole) {
      app.CBComPTT = PortNameOf(portEntry);
      OpenPttPort(app);
    }
  }
  // The selected model and its address, from the last entry marked 'y'.
  for (int entry = kFirstModelScanEntry; entry <= kLastModelScanEntry; ++entry) {
    const Text& modelEntry = app.ConfigTable[entry];
    if (LeftText(modelEntry, 1) != kMarkYes) continue;
    app.CBTrans = TrimText(MidText(modelEntry, kModelNamePosition, kModelNameLength));
    app.CivAddress = CharCode(RightText(modelEntry, 1));
  }
  // A table that names no CAT port: discovery; on failure the program is ending.
  if (TrimText(app.CBComCAT) == kNoPort && !SearchForRadio(app)) return;
  app.ui.SetCaption(MainCaption(app));
  // Refused quietly when discovery already holds the port: the link then
  // runs on discovery's handle.
  OpenCatPort(app);
  app.ReadFreqEnabled = 1;
  app.ReadModeEnabled = 1;
  // This write creates the export file; the poll cycle only rewrites an
  // existing one.
  WriteExportFile(app);
  // Polling last of all: an error above leaves it off.
  app.CatActive = 1;
  app.PollEnabled = 1;
}

}  // namespace pcat
