#include "app/StartUp.h"

#include "app/ProgramStop.h"
#include "config/ConfigTable.h"
#include "export/ExportFile.h"
#include "link/SerialLink.h"
#include "search/Search.h"
#include "search/SearchReport.h"

namespace pcat {
namespace {

// The link the table describes: every PTT port opens now, before the CAT
// port; the CAT port, the speed and the model follow the table.
void TakeSavedLink(const ConfigEntries& entries, LinkSelection& selection, SerialLink& link, Ui& ui) {
  const SavedLink saved = ReadSavedLink(entries);
  for (const Text& pttPortName : saved.pttPortNames) {
    selection.pttPortName = pttPortName;
    OpenPttPort(link, ui, pttPortName);
  }
  if (saved.catPortName) selection.catPortName = *saved.catPortName;
  if (saved.lineSpeed) link.lineSpeed = *saved.lineSpeed;
  if (saved.model) {
    selection.modelName = saved.model->name;
    selection.radioAddress = saved.model->address;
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
  PollingPause pause(app.pollingOn);
  app.selection.pttPortName = kNoPttPort;  // no separate PTT port unless a port entry names one
  // Without a file the search builds the table and writes the file, and the
  // link is the one it found. A table that names no CAT port leads to the
  // search too. When the file cannot be read or the search finds nothing,
  // the program is ending and nothing more is done.
  const ConfigFileLoad load = LoadConfigFile(app.configEntries, app.ui, app.programDir);
  if (load == ConfigFileLoad::kFailed) return;
  bool searchNeeded = load == ConfigFileLoad::kNoFile;
  if (!searchNeeded) {
    TakeSavedLink(app.configEntries, app.selection, app.link, app.ui);
    searchNeeded = TrimText(app.selection.catPortName) == kNoPort;
  }
  if (searchNeeded && !RunSearch(app)) return;
  app.ui.SetCaption(MainCaption(app.selection));
  // Refused quietly when the search already holds the port: the link then
  // runs on the search's handle. A saved CAT port that another program
  // holds is refused and stays empty: the reads that follow go unanswered
  // and end in the stop after 22 of them, as for a radio that is off; the
  // report beside the program says beforehand why.
  const PortOpened catPort = OpenCatPort(app.link, app.ui, app.selection.catPortName);
  const int catPortNo = app.link.catPortNumber;
  if (catPort.opening == PortOpening::NotOpened && app.link.portHandles[catPortNo] == kNoHandle) {
    WriteCatPortRefusedReport(app.programDir, catPortNo, catPort.openError);
  }
  // This write creates the export file; the poll cycle only rewrites an
  // existing one.
  WriteExportFile(app.programDir, app.reading, app.exportFile);
  // CAT and polling last of all: an error above leaves both off.
  app.catOn = true;
  pause.ResumeAtEnd();
}

}  // namespace pcat
