#include "app/StartUp.h"

#include "app/ProgramStop.h"
#include "config/ConfigTable.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"
#include "search/Search.h"
#include "search/SearchReport.h"

namespace pcat {
namespace {

// A saved CAT port that another program holds: the reads that follow go
// unanswered and end in the stop after 22 of them, as for a radio that is
// off; the report beside the program says beforehand why. A port the
// search holds already is refused too, and keeps its handle: nothing to say.
void NoteRefusedCatPort(const SerialLink& link, const NativePath& programDir, PortOpened catPort) {
  if (catPort.opening != PortOpening::NotOpened || link.portHandles[link.catPortNumber] != kNoHandle) return;
  WriteCatPortRefusedReport(programDir, link.catPortNumber, catPort.openError);
}

// The link the table describes: every PTT port opens now, before the CAT
// port; the CAT port, the speed and the model follow the table.
void TakeSavedLink(AppState& app) {
  const SavedLink saved = ReadSavedLink(app.configEntries);
  for (const Text& pttPortName : saved.pttPortNames) {
    app.selection.pttPortName = pttPortName;
    OpenPttPort(app.link, app.ui, pttPortName);
  }
  if (saved.catPortName) app.selection.catPortName = *saved.catPortName;
  if (saved.lineSpeed) app.link.lineSpeed = *saved.lineSpeed;
  if (saved.model) {
    app.selection.modelName = saved.model->name;
    app.selection.radioAddress = saved.model->address;
  }
}

}  // namespace

bool RunSearch(AppState& app) {
  if (SearchForRadio(app.link, app.configEntries, app.selection, app.ui, app.programDir, app.portLister)) return true;
  StopTheProgram(app.catOn, app.ui, app.programDir, StopCause::kNoTransceiverFound);
  return false;
}

void StartUp(AppState& app) {
  // No cycle while the start-up runs: the modal loops of its boxes deliver ticks.
  app.pollingOn = false;
  app.selection.pttPortName = kNoPttPort;  // no separate PTT port unless a port entry names one
  // Without a file the search builds the table and writes the file. When the
  // file cannot be read or the search finds nothing, the program is ending
  // and nothing more is done.
  const ConfigFileLoad load = LoadConfigFile(app.configEntries, app.ui, app.programDir);
  if (load == ConfigFileLoad::kFailed) return;
  if (load == ConfigFileLoad::kNoFile && !RunSearch(app)) return;
  TakeSavedLink(app);
  // A table that names no CAT port: the search; on failure the program is ending.
  if (TrimText(app.selection.catPortName) == kNoPort && !RunSearch(app)) return;
  app.ui.SetCaption(MainCaption(app.selection));
  // Refused quietly when the search already holds the port: the link then
  // runs on the search's handle.
  const PortOpened catPort = OpenCatPort(app.link, app.ui, app.selection.catPortName);
  NoteRefusedCatPort(app.link, app.programDir, catPort);
  // This write creates the export file; the poll cycle only rewrites an
  // existing one.
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  // CAT and polling last of all: an error above leaves both off.
  app.catOn = true;
  app.pollingOn = true;
}

}  // namespace pcat
