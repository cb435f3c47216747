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
  app.pollingOn = false;
  app.pttPortName = kNoPttPort;  // no separate PTT port unless a port entry names one
  // Without a file the reading runs discovery itself; on failure the program
  // is ending and nothing more is done.
  if (!LoadConfigFile(app)) return;
  // Port roles: the last entry marked CAT names the CAT port; every PTT port
  // opens now, before the CAT port.
  for (int entry = kFirstPortEntry; entry <= kPortCount; ++entry) {
    const Text& portEntry = app.configEntries[entry];
    if (RoleOf(portEntry) == kCatRole) app.catPortName = PortNameOf(portEntry);
    if (RoleOf(portEntry) == kPttRole) {
      app.pttPortName = PortNameOf(portEntry);
      OpenPttPort(app);
    }
  }
  // The selected model and its address, from the last entry marked 'y'.
  for (int entry = kFirstModelScanEntry; entry <= kLastModelScanEntry; ++entry) {
    const Text& modelEntry = app.configEntries[entry];
    if (LeftText(modelEntry, 1) != kMarkYes) continue;
    app.modelName = TrimText(MidText(modelEntry, kModelNamePosition, kModelNameLength));
    app.radioAddress = CharCode(RightText(modelEntry, 1));
  }
  // A table that names no CAT port: discovery; on failure the program is ending.
  if (TrimText(app.catPortName) == kNoPort && !SearchForRadio(app)) return;
  app.ui.SetCaption(MainCaption(app));
  // Refused quietly when discovery already holds the port: the link then
  // runs on discovery's handle.
  OpenCatPort(app);
  app.readsFrequency = true;
  app.readsMode = true;
  // This write creates the export file; the poll cycle only rewrites an
  // existing one.
  WriteExportFile(app);
  // Polling last of all: an error above leaves it off.
  app.catOn = true;
  app.pollingOn = true;
}

}  // namespace pcat
