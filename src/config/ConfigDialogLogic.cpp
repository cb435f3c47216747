#include "config/ConfigDialogLogic.h"

#include "config/ConfigEntries.h"

namespace pcat {

void OnConfigOk(const Text& pttPortText, LinkSelection& selection, ConfigEntries& entries, SerialLink& link, Ui& ui) {
  selection.pttPortName = pttPortText;
  CloseAllPorts(link);  // the CAT port that the search left open too
  // The PTT role, in memory only, for the entry whose name is exactly the PTT
  // text, whether or not its port opened.
  for (int entry = kFirstPortEntry; entry <= kPortsWithEntries; ++entry) {
    Text& portEntry = entries[entry];
    if (ParsePortEntry(portEntry).portName == pttPortText) portEntry = WithRole(portEntry, PortRole::kPtt);
  }
  // The PTT text goes to the open unchanged; without a final digit the
  // conversion fails here, leaving the CAT port closed and the dialog open.
  if (pttPortText != kNoPttPort) OpenPttPort(link, ui, pttPortText);
  OpenCatPort(link, ui, selection.catPortName);
  // The modal showing in OnConfigCommand ends, and polling resumes there.
  ui.CloseConfigDialog();
}

void OnConfigExit(Ui& ui) { ui.RequestQuit(); }

}  // namespace pcat
